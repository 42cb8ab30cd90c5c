// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace userdesk::data {

// Credentials pass through the process only once: each holder overwrites its characters before
// the memory is released, so no freed block keeps a copy. A buffer that another object still
// shares cannot be overwritten from here; the last holder must wipe it.

// Overwrites the text in place when this object is its only holder, then empties it.
void wipe(QString& secret);
void wipe(QByteArray& secret);

// The secret as UTF-8, made without any intermediate copy that is left unwiped; the text itself
// is wiped.
std::string takeUtf8Secret(QString& secret);

}  // namespace userdesk::data
