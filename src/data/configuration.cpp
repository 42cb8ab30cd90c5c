// SPDX-License-Identifier: MIT
#include "data/configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace userdesk::data {

namespace {

// Finds the connection string by trying its sources in turn and stopping at the first that gives
// one. configuredConnectionString drives the search: readIfPresent fetches a candidate file's
// bytes, and connectionStringOfFile parses them line by line, passing quoted values to unquoted.
// An empty optional from either means "try the next source", while an unusable file ends the
// search with EConfigurationError. Nothing is kept between calls, so the environment and the files
// are read afresh each time.
const QString kKey = QStringLiteral("ConnectionString");
const QString kRelativePath = QStringLiteral("userdesk/userdesk.conf");

QString lineProblem(qsizetype line, const QString& problem) {
  return QStringLiteral("line %1: %2").arg(line).arg(problem);
}

// The value of a quoted setting: text is what follows the opening quote.
QString unquoted(const QString& file, qsizetype line, QStringView text) {
  // Backslash pairs are resolved on the way to the closing quote: a\"b" gives a"b.
  QString value;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'"') {
      // Only blanks may follow the closing quote, so a trailing comment, as in "a" # note, is
      // refused too.
      if (!text.sliced(i + 1).trimmed().isEmpty())
        throw EConfigurationError(
            file, lineProblem(line, QStringLiteral("the value of %1 goes on after its closing "
                                                   "quote (write \\\" for a quote inside it)")
                                        .arg(kKey)));
      return value;
    }
    if (c == u'\\') {
      // The length test comes first, since a backslash may be the last character.
      if (i + 1 < text.size() && (text[i + 1] == u'"' || text[i + 1] == u'\\')) {
        // Stepping over the escaped character keeps an escaped quote from ending the value on the
        // next pass.
        value += text[++i];
        continue;
      }
      throw EConfigurationError(
          file, lineProblem(line, QStringLiteral("the quoted value of %1 holds a backslash that "
                                                 "is neither \\\" nor \\\\")
                                      .arg(kKey)));
    }
    value += c;
  }
  throw EConfigurationError(
      file, lineProblem(line, QStringLiteral("the quoted value of %1 has no closing quote; a "
                                             "value without quotes runs to the end of its line")
                                  .arg(kKey)));
}

// The contents of a file that exists, or none when there is no file at that path.
std::optional<QByteArray> readIfPresent(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one; isSymLink() lets that link reach
  // open(), whose failure is reported instead of the file counting as absent.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  if (info.isDir()) throw EConfigurationError(path, QStringLiteral("it is a folder, not a file"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw EConfigurationError(path,
                              QStringLiteral("it cannot be read: %1").arg(file.errorString()));
  QByteArray contents = file.readAll();
  // readAll() returns what it got even after an error, so without this check a partial file would
  // be parsed as whole.
  if (file.error() != QFileDevice::NoError)
    throw EConfigurationError(path,
                              QStringLiteral("it cannot be read: %1").arg(file.errorString()));
  return contents;
}

}  // namespace

// One arg call fills both markers at once, so a "%2" inside the path is not replaced by the
// problem text.
EConfigurationError::EConfigurationError(const QString& file, const QString& problem)
    : Exception(toText(QStringLiteral("The configuration file %1 cannot be used: %2")
                           .arg(QDir::toNativeSeparators(file), problem))) {}

std::optional<QString> connectionStringOfFile(const QString& file, QByteArrayView contents) {
  // Stateless makes a sequence cut off at the end of the contents an error instead of input
  // awaiting more bytes.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(contents);
  if (decoder.hasError()) throw EConfigurationError(file, QStringLiteral("it is not UTF-8 text"));

  std::optional<QString> found;
  qsizetype foundLine = 0;
  const QStringList lines = text.split(u'\n');
  for (qsizetype index = 0; index < lines.size(); ++index) {
    const qsizetype line = index + 1;
    // Trimming also drops the carriage return of a CRLF line end.
    const QStringView content = QStringView(lines[index]).trimmed();
    if (content.isEmpty() || content.startsWith(u'#') || content.startsWith(u';')) continue;
    if (content.startsWith(u'[')) {
      if (content == u"[General]") continue;
      throw EConfigurationError(file,
                                lineProblem(line, QStringLiteral("the only section is [General]")));
    }
    // The first equals sign splits the line, so ConnectionString=Server=a;User=b keeps
    // Server=a;User=b as its value.
    const qsizetype equals = content.indexOf(u'=');
    if (equals < 0)
      throw EConfigurationError(
          file, lineProblem(line, QStringLiteral("a setting is written %1=value").arg(kKey)));
    const QStringView key = content.first(equals).trimmed();
    if (key != kKey)
      throw EConfigurationError(
          file, lineProblem(line, QStringLiteral("the only setting is %1").arg(kKey)));
    if (found)
      throw EConfigurationError(
          file, lineProblem(line, QStringLiteral("%1 is set a second time; line %2 set it first")
                                      .arg(kKey)
                                      .arg(foundLine)));
    const QStringView rawValue = content.sliced(equals + 1).trimmed();
    QString value =
        rawValue.startsWith(u'"') ? unquoted(file, line, rawValue.sliced(1)) : rawValue.toString();
    // Trimmed for the test only: a quoted value of blanks is refused, but " a " keeps its blanks.
    if (value.trimmed().isEmpty())
      throw EConfigurationError(file, lineProblem(line, QStringLiteral("%1 is empty").arg(kKey)));
    found = std::move(value);
    foundLine = line;
  }
  return found;
}

QString userConfigurationFile() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.config");
  return base + u'/' + kRelativePath;
}

QStringList systemConfigurationFiles() {
  QString folders = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (folders.isEmpty()) folders = QStringLiteral("/etc/xdg");
  QStringList files;
  // With /a::b:/c, the empty entry and the relative b drop out, leaving files under /a and /c.
  for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(folder)) files += folder + u'/' + kRelativePath;
  return files;
}

QString configuredConnectionString(const QString& storedValue) {
  const QString fromEnvironment = qEnvironmentVariable("USERDESK_CONNECTION_STRING");
  // Taken untrimmed: unlike in a file, a value of only blanks counts as set.
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  QStringList files = systemConfigurationFiles();
  files.prepend(userConfigurationFile());
  for (const QString& file : files) {
    const std::optional<QByteArray> contents = readIfPresent(file);
    if (!contents) continue;
    // A file that parses without setting the key lets the search go on.
    if (std::optional<QString> value = connectionStringOfFile(file, *contents)) return *value;
  }
  return storedValue;
}

}  // namespace userdesk::data
