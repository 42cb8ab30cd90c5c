// SPDX-License-Identifier: MIT
#include "data/mysql/transport_security.h"

#include <errmsg.h>

#include <fstream>

#include "data/mysql/ascii.h"
#include "data/mysql/connection_string.h"
#include "data/mysql/error.h"
#include "data/mysql/session.h"

namespace userdesk::mysql {

namespace {

// Methods that send only a proof of the password (a scramble, a signature or, for the SHA-256
// methods, the password encrypted with the server's key), never the password in clear.
constexpr const char* kMethodsWithoutClearPassword =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

Error usage(const std::string& what) {
  return Error(ErrorKind::Usage, "Extended Properties: " + what);
}

// A key with blanks, "-" and "_" left out: "SSL Mode", "ssl-mode" and "SslMode" are one key.
std::string squeezed(const std::string& lowerCaseKey) {
  std::string result;
  for (const char c : lowerCaseKey)
    if (c != ' ' && c != '\t' && c != '-' && c != '_') result += c;
  return result;
}

// Other drivers' keys for encryption and certificates: any key that starts with "ssl" or "tls",
// and these.
bool isForeignSecurityKey(const std::string& lowerCaseKey) {
  // The literals below are lower case and blanks are already gone, so the caller must pass a
  // lower-case key: "use ssl" becomes "usessl", which the prefix test misses and the list catches.
  const std::string key = squeezed(lowerCaseKey);
  if (key.starts_with("ssl") || key.starts_with("tls")) return true;
  for (const char* other : {"usessl", "usetls", "encrypt", "encryption", "requiressl",
                            "requiresecuretransport", "trustservercertificate"})
    if (key == other) return true;
  return false;
}

}  // namespace

void TransportSecurity::refuseForeignKeys(const ConnectionString& keys) {
  // Only the key decides, not its value: "Encrypt=no" is refused just as "Encrypt=yes" is. The
  // first match throws.
  for (const auto& [key, value] : keys.values())
    if (isForeignSecurityKey(key))
      throw Error(ErrorKind::Usage,
                  "The connection string key \"" + key +
                      "\" is not read here; encryption is set in Extended Properties, as "
                      "Extended Properties=\"TLS=Required\" or Extended Properties=\"TLS=Verify "
                      "Full;TLS CA=/path/to/ca.pem\"");
}

TransportSecurity TransportSecurity::fromExtendedProperties(std::string_view text) {
  TransportSecurity security;
  const ConnectionString options = ConnectionString::parse(text);
  for (const auto& [key, value] : options.values()) {
    if (equalsIgnoringCase(key, "TLS")) {
      // An empty value counts as Off, so "TLS=" gives the same result as leaving the option out.
      if (equalsIgnoringCase(value, "Off") || value.empty())
        security.tls = Tls::Off;
      else if (equalsIgnoringCase(value, "Required"))
        security.tls = Tls::Required;
      else if (equalsIgnoringCase(value, "Verify CA"))
        security.tls = Tls::VerifyCa;
      else if (equalsIgnoringCase(value, "Verify Full"))
        security.tls = Tls::VerifyFull;
      else
        throw usage("TLS must be Off, Required, Verify CA or Verify Full, not \"" + value + "\"");
    } else if (equalsIgnoringCase(key, "TLS CA")) {
      security.caFile = value;
    } else {
      // A misspelt option has to stop here: skipped, it would leave tls at its default, Off, and
      // the session unencrypted.
      throw usage("unknown option \"" + key + "\"");
    }
  }
  // Checked after the loop because the two options may come in either order.
  if (security.verifiesServer() && security.caFile.empty())
    throw usage("TLS=Verify CA and TLS=Verify Full need the authority's certificate in TLS CA");
  // applyTo hands the file over only when the server is verified, so with "TLS=Required;TLS
  // CA=ca.pem" the file would be silently ignored.
  if (!security.verifiesServer() && !security.caFile.empty())
    throw usage("TLS CA is used only with TLS=Verify CA or TLS=Verify Full");
  // Opening the file tests only that it can be read; its contents are not looked at here.
  if (!security.caFile.empty() && !std::ifstream(security.caFile))
    throw usage("the TLS CA file \"" + security.caFile + "\" cannot be read");
  return security;
}

void TransportSecurity::applyTo(Session& session) const {
  // Comes before the return for Off, since the limit on methods must hold without TLS too.
  // Required is also limited: its traffic is encrypted, but the server at the other end is not
  // verified.
  if (!verifiesServer())
    session.setOption(MARIADB_OPT_RESTRICTED_AUTH, kMethodsWithoutClearPassword,
                      "restricted authentication");
  if (tls == Tls::Off) return;
  const my_bool on = 1;
  session.setOption(MYSQL_OPT_SSL_ENFORCE, &on, "TLS");
  if (verifiesServer()) session.setOption(MYSQL_OPT_SSL_CA, caFile.c_str(), "TLS CA");
  // Verify CA stops at the authority's file set above; only Verify Full adds this option.
  if (tls == Tls::VerifyFull)
    session.setOption(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on, "TLS server verification");
}

void TransportSecurity::checkSession(const Session& session) const {
  // Meaningful only once the session has connected; with Off an unencrypted session passes.
  if (tls != Tls::Off && !session.isEncrypted())
    throw Error(ErrorKind::Client,
                "TLS is required, but the server did not encrypt the connection");
}

Error TransportSecurity::explainConnectError(Error error) {
  // This code is the client library's refusal of a method outside the list applyTo sets. Other
  // errors pass through unchanged, and the new error keeps the code so that callers can still test
  // it.
  if (error.code() != CR_PLUGIN_NOT_ALLOWED) return error;
  return Error(ErrorKind::Client,
               "The server asked for an authentication method that can send the password in "
               "clear; it is accepted only with TLS=Verify CA or TLS=Verify Full",
               error.code());
}

}  // namespace userdesk::mysql
