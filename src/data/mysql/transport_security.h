// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "data/mysql/error.h"

namespace userdesk::mysql {

class ConnectionString;
class Session;

// How a session guards the password and the traffic, set in the connection string's
// Extended Properties: "TLS=Off|Required|Verify CA|Verify Full;TLS CA=<PEM file>".
//   Off          no TLS (the default)
//   Required     TLS or no connection; the server's certificate is not checked
//   Verify CA    TLS with a certificate issued by the authority in "TLS CA"
//   Verify Full  as Verify CA, and the certificate names the host connected to
// Without a verified certificate only authentication methods that never send the password
// itself are accepted: a server that asks for it in clear is refused.
struct TransportSecurity {
  enum class Tls { Off, Required, VerifyCa, VerifyFull };

  Tls tls = Tls::Off;
  std::string caFile;

  // Throws Error(Usage) for an unknown option or value, or a verification without a CA file.
  static TransportSecurity fromExtendedProperties(std::string_view text);
  // Throws Error(Usage) naming the key and the form this layer reads when the connection string
  // asks for encryption in another driver's words ("SSL Mode=Required", "Use SSL=true",
  // "Encrypt=yes", "SslMode=VerifyFull", a TLS key outside Extended Properties): ignored, such a
  // key would leave the connection unencrypted without a word.
  static void refuseForeignKeys(const ConnectionString& keys);

  bool verifiesServer() const { return tls == Tls::VerifyCa || tls == Tls::VerifyFull; }

  // Sets the handle's options before it connects.
  void applyTo(Session& session) const;
  // Throws Error(Client) when TLS was asked for but the session is not encrypted. (The client
  // library refuses a server without TLS before the login only when it verifies the host name;
  // otherwise the session is refused here, before any statement is sent.)
  void checkSession(const Session& session) const;
  // The error of a failed connect, explained where the refusal is this object's.
  static Error explainConnectError(Error error);
};

}  // namespace userdesk::mysql
