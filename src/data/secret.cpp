// SPDX-License-Identifier: MIT
#include "data/secret.h"

#include <algorithm>

#include "data/mysql/wipe.h"

namespace userdesk::data {

void wipe(QString& secret) {
  // Writing through data() of a shared text would first copy it, and leave the copy behind.
  if (secret.isDetached() && secret.capacity() > 0)
    mysql::overwriteSecret(secret.data(), static_cast<std::size_t>(secret.size()) * sizeof(QChar));
  secret.clear();
}

void wipe(QByteArray& secret) {
  if (secret.isDetached() && secret.capacity() > 0)
    mysql::overwriteSecret(secret.data(), static_cast<std::size_t>(secret.size()));
  secret.clear();
}

std::string takeUtf8Secret(QString& secret) {
  QByteArray utf8 = secret.toUtf8();
  wipe(secret);
  std::string result;
  // Reserved beyond the small-string buffer: a move of the result hands over its heap block and
  // leaves no characters behind in the moved-from object.
  result.reserve(std::max<std::size_t>(static_cast<std::size_t>(utf8.size()), 32));
  result.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  wipe(utf8);
  return result;
}

}  // namespace userdesk::data
