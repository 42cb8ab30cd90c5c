// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

#include "data/exceptions.h"

namespace userdesk::data {

// A configuration file that exists but cannot be used. The message names the file and what is
// wrong with it, never a value (a connection string may hold a password).
class EConfigurationError : public Exception {
 public:
  EConfigurationError(const QString& file, const QString& problem);
};

// The program's one setting, the connection string, from the first of these that sets it:
//   1. the environment variable USERDESK_CONNECTION_STRING, when not empty;
//   2. the user's file, userDeskConfigurationFile();
//   3. the system-wide files, systemConfigurationFiles(), in their order;
//   4. storedValue.
// A file that exists but cannot be read or parsed throws EConfigurationError: it never falls
// back to the next source.
QString configuredConnectionString(const QString& storedValue);

// $XDG_CONFIG_HOME/userdesk/userdesk.conf, by default ~/.config/userdesk/userdesk.conf.
QString userConfigurationFile();
// userdesk/userdesk.conf in each folder of $XDG_CONFIG_DIRS (default /etc/xdg), most important
// first; relative folders are skipped, as the XDG base directory rules ask.
QStringList systemConfigurationFiles();

// The ConnectionString of a file's contents (UTF-8), or none when the file does not set it.
// Each line is blank, a comment ("#" or ";" first), the section "[General]", or
// "ConnectionString=value". A value runs to the end of its line, ";" and quotes included, with
// the blanks around it dropped; a value that starts with a double quote ends at its closing
// quote, and \" and \\ stand for a quote and a backslash inside it. Throws EConfigurationError
// naming file and the line for anything else: an unclosed quote, text after the closing quote,
// an empty value, another key or section, the setting given twice, text that is not UTF-8.
std::optional<QString> connectionStringOfFile(const QString& file, QByteArrayView contents);

}  // namespace userdesk::data
