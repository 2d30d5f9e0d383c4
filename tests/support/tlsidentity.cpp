/*
 * Runs the openssl command in a temporary folder, then loads the certificate and key it wrote into
 * memory. The folder goes when the function returns, so the result must not depend on the files.
 * Each step that can fail returns through one helper that fills in the error text.
 */
#include "tests/support/tlsidentity.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace ardvane {

std::optional<TlsIdentity> MakeTlsIdentity(const std::string &commonName,
                                           const std::string &altNames, int days,
                                           std::string *error)
{
    const auto failWith = [&](const QString &text) -> std::optional<TlsIdentity> {
        if (error)
            *error = text.toStdString();
        return std::nullopt;
    };
    // Declared before the process, so it is destroyed after it: a command still running after a
    // timeout is killed before its folder is removed.
    QTemporaryDir dir;
    if (!dir.isValid())
        return failWith(QStringLiteral("no temporary folder: ") + dir.errorString());
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("certificate.pem"));
    // An elliptic-curve key is made in a moment, unlike an RSA one.
    QStringList arguments{QStringLiteral("req"),
                          QStringLiteral("-x509"),
                          QStringLiteral("-newkey"),
                          QStringLiteral("ec"),
                          QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"),
                          QStringLiteral("-nodes"),
                          QStringLiteral("-keyout"),
                          keyPath,
                          QStringLiteral("-out"),
                          certificatePath,
                          QStringLiteral("-days"),
                          QString::number(days),
                          QStringLiteral("-subj"),
                          QStringLiteral("/CN=") + QString::fromStdString(commonName)};
    // The option is left out for an empty text, since openssl would reject a subjectAltName
    // without a value.
    if (!altNames.empty())
        arguments << QStringLiteral("-addext")
                  << QStringLiteral("subjectAltName=") + QString::fromStdString(altNames);
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // A wait that fails covers a command that could not be started as well as one that takes over
    // 60 seconds. A crash and a non-zero exit code are told apart from success separately.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return failWith(QStringLiteral("openssl failed: ") + openssl.errorString() + " " +
                        QString::fromLocal8Bit(openssl.readAllStandardError()));
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    QFile keyFile(keyPath);
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("openssl wrote no certificate or key"));
    // The algorithm must match the kind of key asked for above. The key was written without a
    // passphrase (-nodes), so none is given here.
    TlsIdentity identity{certificates.front(), QSslKey(keyFile.readAll(), QSsl::Ec)};
    // QSslKey reports unreadable data by being null, not by an exception.
    if (identity.key.isNull())
        return failWith(QStringLiteral("the key openssl wrote does not load"));
    return identity;
}

} // namespace ardvane
