// SPDX-License-Identifier: MIT
#include "data/mysql/transport_security.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "support/hostile_server.h"
#include "support/test_server.h"

namespace userdesk::mysql {
namespace {

using test::HostileServer;
using test::TestServer;

// An unusual text, so that finding it among the bytes a server received means the password went
// out readable.
constexpr const char* kSentinelPassword = "Tls-Sentinel-8317";

// The certificates lie in a tls directory next to the test server's socket, so the path is derived
// from the socket's.
std::string tlsFile(const char* name) {
  return (std::filesystem::path(TestServer::socket()).parent_path() / "tls" / name).string();
}

// The double quotes around the extended properties keep their semicolons inside one value. Without
// them, "TLS=Verify Full;TLS CA=..." would split into keys of the connection string itself, where
// TLS is refused. The extended text must therefore hold no double quote.
std::string stringFor(const std::string& location, const std::string& extended) {
  return "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
         "User ID=root;Location=" +
         location + ";Extended Properties=\"" + extended + "\"";
}

std::string tcp() {
  return "127.0.0.1:" + std::to_string(TestServer::port());
}

// The cipher of the session as the server reports it; empty without TLS.
std::string sessionCipher(Connection& connection) {
  // The probe table lasts as long as the session, so a second call on the same connection has to
  // drop it first.
  connection.execute("DROP TEMPORARY TABLE IF EXISTS cipher_probe");
  // A recordset opens a table by name, so the status value is first copied into one. The temporary
  // table and SESSION_STATUS both belong to the session that asks, so every step has to use the
  // connection under test.
  connection.execute(
      "CREATE TEMPORARY TABLE cipher_probe AS SELECT VARIABLE_VALUE AS v FROM "
      "information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'SSL_CIPHER'");
  Recordset rows = Recordset::openTable(connection, "cipher_probe");
  return std::string(rows.value(0).value_or(""));
}

// Gives the error of a failed open, or nothing when the connection was made. The password is
// passed to open and never stands in the connection string. The connection closes on return, so
// callers look only at the error and at what the server saw.
std::optional<Error> connectError(const std::string& connectionString,
                                  const std::string& password = "") {
  Connection connection;
  // This stands outside the try: an Error raised here would leave the function, so the refusals
  // the tests expect have to come from open.
  connection.setConnectionString(connectionString);
  try {
    connection.open(std::nullopt, password);
  } catch (const Error& error) {
    return error;
  }
  return std::nullopt;
}

// Option names and values are read without regard to case, and spaces around the equals sign are
// dropped. An empty text means the same as TLS=off.
TEST(TransportSecurityTest, ReadsTheOptionsOfExtendedProperties) {
  using Tls = TransportSecurity::Tls;
  // The path has to name a real file, because a TLS CA file that cannot be read is refused while
  // the options are parsed.
  const std::string ca = tlsFile("ca.pem");
  EXPECT_EQ(TransportSecurity::fromExtendedProperties("").tls, Tls::Off);
  EXPECT_EQ(TransportSecurity::fromExtendedProperties("TLS=off").tls, Tls::Off);
  EXPECT_EQ(TransportSecurity::fromExtendedProperties("tls = Required").tls, Tls::Required);
  const auto verified = TransportSecurity::fromExtendedProperties("TLS=Verify Full;TLS CA=" + ca);
  EXPECT_EQ(verified.tls, Tls::VerifyFull);
  EXPECT_EQ(verified.caFile, ca);
  // Only the mode is compared, yet this also shows that the single quotes are stripped: with them
  // the path would name no readable file and the call would throw.
  EXPECT_EQ(TransportSecurity::fromExtendedProperties("TLS=verify ca;TLS CA='" + ca + "'").tls,
            Tls::VerifyCa);
}

// A mistyped or contradictory option is an error, so nobody gets a weaker connection than the one
// asked for. TLS CA must come with the two Verify modes and may not come with Required, which
// would leave it unused. An unknown option is named in lower case, a bad value as it was written.
TEST(TransportSecurityTest, RefusesOptionsItCannotHonour) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"TSL=Required", "Extended Properties: unknown option \"tsl\""},
      {"TLS=yes",
       "Extended Properties: TLS must be Off, Required, Verify CA or Verify Full, not \"yes\""},
      {"TLS=Verify CA",
       "Extended Properties: TLS=Verify CA and TLS=Verify Full need the authority's certificate "
       "in TLS CA"},
      {"TLS=Required;TLS CA=" + tlsFile("ca.pem"),
       "Extended Properties: TLS CA is used only with TLS=Verify CA or TLS=Verify Full"},
      {"TLS=Verify Full;TLS CA=/nonexistent/ca.pem",
       "Extended Properties: the TLS CA file \"/nonexistent/ca.pem\" cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TransportSecurity::fromExtendedProperties(c.text);
      // Reached only when the options were accepted without an exception.
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Usage);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Even the right option name is refused as a key of the connection string itself: TLS=Required
// counts only inside Extended Properties. The message names the key in lower case, so "SSL Mode"
// is reported as "ssl mode".
TEST(TransportSecurityTest, RefusesOtherDriversEncryptionKeysBeforeConnecting) {
  // The part of the message after the key; it begins with the quote that closes the key's name.
  const std::string form =
      "\" is not read here; encryption is set in Extended Properties, as Extended "
      "Properties=\"TLS=Required\" or Extended Properties=\"TLS=Verify Full;TLS "
      "CA=/path/to/ca.pem\"";
  const struct {
    const char* pair;
    const char* key;
  } cases[] = {
      {"SSL Mode=Required", "ssl mode"}, {"Use SSL=true", "use ssl"},
      {"Encrypt=yes", "encrypt"},        {"SslMode=VerifyFull", "sslmode"},
      {"ssl-mode=REQUIRED", "ssl-mode"}, {"SSL CA=/etc/ssl/ca.pem", "ssl ca"},
      {"TLS=Required", "tls"},           {"TrustServerCertificate=false", "trustservercertificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    // Nothing listens there: the key is refused before any server is tried.
    const std::optional<Error> error =
        connectError(stringFor("127.0.0.1:1", "") + ";" + c.pair, kSentinelPassword);
    ASSERT_TRUE(error.has_value());
    // The kind and the exact text tell this refusal from a failed connection to port 1.
    EXPECT_EQ(error->kind(), ErrorKind::Usage);
    EXPECT_EQ(std::string(error->what()),
              "The connection string key \"" + std::string(c.key) + form);
  }
}

// The Required row shows that this server offers TLS, so the clear sessions of the other two rows
// are the client's choice.
TEST(TransportSecurityTest, EncryptsWhenAskedAndOnlyThen) {
  const struct {
    const char* extended;
    bool encrypted;
  } cases[] = {
      {"", false},
      {"TLS=Off", false},
      {"TLS=Required", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extended);
    Connection connection;
    connection.setConnectionString(stringFor(tcp(), c.extended));
    connection.open();
    EXPECT_EQ(!sessionCipher(connection).empty(), c.encrypted);
  }
}

// Both modes accept the authority that signed the server's certificate and refuse another one. The
// mode strings end in a semicolon so that the TLS CA option can be appended directly.
TEST(TransportSecurityTest, VerifiesTheServersCertificate) {
  const std::string ca = "TLS CA=" + tlsFile("ca.pem");
  const std::string otherCa = "TLS CA=" + tlsFile("other-ca.pem");
  for (const char* mode : {"TLS=Verify CA;", "TLS=Verify Full;"}) {
    SCOPED_TRACE(mode);
    Connection connection;
    connection.setConnectionString(stringFor(tcp(), mode + ca));
    connection.open();
    // A verified session has to be encrypted as well, not merely connected.
    EXPECT_FALSE(sessionCipher(connection).empty());

    const auto refused = connectError(stringFor(tcp(), mode + otherCa));
    ASSERT_TRUE(refused.has_value()) << "a certificate of another authority was accepted";
    // The message must mention the certificate, so a connection that failed for some other reason
    // does not pass as a refusal.
    EXPECT_NE(std::string(refused->what()).find("certificate"), std::string::npos)
        << refused->what();
  }
}

TEST(TransportSecurityTest, VerifyFullChecksTheHostName) {
  // The server's certificate names 127.0.0.1; the same server reached as the IPv4-mapped IPv6
  // address is another name.
  const std::string mapped = "[::ffff:127.0.0.1]:" + std::to_string(TestServer::port());
  const std::string ca = "TLS CA=" + tlsFile("ca.pem");
  // A first try without TLS shows whether the address can be reached at all; otherwise the refusal
  // expected below would prove nothing about names.
  if (connectError(stringFor(mapped, "")).has_value()) GTEST_SKIP() << "no IPv6 loopback here";
  // Verify CA accepts the same address and authority, which leaves the host name as the only
  // reason for Verify Full to refuse.
  EXPECT_FALSE(connectError(stringFor(mapped, "TLS=Verify CA;" + ca)).has_value());
  const auto refused = connectError(stringFor(mapped, "TLS=Verify Full;" + ca));
  ASSERT_TRUE(refused.has_value()) << "a certificate for another host name was accepted";
}

// A server that offers no TLS must end the attempt before the login, not lead to a clear
// connection. The two modes report it with different messages.
TEST(TransportSecurityTest, ServerWithoutTlsIsRefused) {
  const struct {
    std::string extended;
    const char* message;
  } cases[] = {
      {"TLS=Required", "TLS is required, but the server did not encrypt the connection"},
      {"TLS=Verify Full;TLS CA=" + tlsFile("ca.pem"),
       "TLS/SSL error: SSL is required, but the server does not support it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extended);
    HostileServer server(HostileServer::Play::NoTls);
    const auto refused = connectError(
        stringFor("127.0.0.1:" + std::to_string(server.port()), c.extended), kSentinelPassword);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind(), ErrorKind::Client);
    EXPECT_EQ(std::string(refused->what()), c.message);
    // Looked at after the attempt has ended, so it covers everything the client sent.
    EXPECT_EQ(server.received().find(kSentinelPassword), std::string::npos);
  }
}

// The extended properties are empty, so the session is neither encrypted nor verified, and a
// method that would hand over the password as it stands has to be refused, whether the server
// names it at once or switches to it later.
TEST(TransportSecurityTest, MethodsThatSendThePasswordInClearAreRefused) {
  for (const auto play :
       {HostileServer::Play::ClearTextMethod, HostileServer::Play::SwitchToClearText,
        HostileServer::Play::SwitchToDialog}) {
    SCOPED_TRACE(static_cast<int>(play));
    HostileServer server(play);
    const auto refused = connectError(stringFor("127.0.0.1:" + std::to_string(server.port()), ""),
                                      kSentinelPassword);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind(), ErrorKind::Client);
    EXPECT_EQ(std::string(refused->what()),
              "The server asked for an authentication method that can send the password in "
              "clear; it is accepted only with TLS=Verify CA or TLS=Verify Full");
    const std::string received = server.received();
    EXPECT_EQ(received.find(kSentinelPassword), std::string::npos) << "the password went out";
    // A switch of method comes after the client's login packet, which carries the user name.
    // Finding root there shows that the exchange got that far, so the missing password is not just
    // the result of a client that sent nothing.
    if (play != HostileServer::Play::ClearTextMethod) {
      EXPECT_NE(received.find("root"), std::string::npos) << "the login never started";
    }
  }
}

}  // namespace
}  // namespace userdesk::mysql
