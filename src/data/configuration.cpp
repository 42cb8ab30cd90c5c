#include "data/configuration.h"

#include <QSettings>

namespace userdesk::data {

QString configuredConnectionString(const QString& storedValue) {
  const QString fromEnvironment = qEnvironmentVariable("USERDESK_CONNECTION_STRING");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("userdesk"), QStringLiteral("userdesk"));
  return settings.value(QStringLiteral("ConnectionString"), storedValue).toString();
}

}  // namespace userdesk::data
