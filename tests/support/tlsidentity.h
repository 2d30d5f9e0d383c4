#pragma once
// Throwaway TLS identities for tests, made at test time with the openssl
// command, so that no key is ever kept in the repository.

#include <QSslCertificate>
#include <QSslKey>

#include <optional>
#include <string>

namespace ardvane {

// A certificate and its private key, for the server side of TLS.
struct TlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Makes a throwaway self-signed certificate with the `openssl` command:
// subject CN=`commonName`, and the subjectAltName text `altNames` (such as
// "IP:127.0.0.1,DNS:localhost") when not empty, valid for `days` days. On
// failure returns nothing and, when given, sets *error.
std::optional<TlsIdentity> MakeTlsIdentity(const std::string &commonName,
                                           const std::string &altNames, int days = 2,
                                           std::string *error = nullptr);

} // namespace ardvane
