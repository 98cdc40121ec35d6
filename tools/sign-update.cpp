// brinmoor-sign-update keygen SECRET-KEY-FILE
//     Makes a new Ed25519 key pair: the secret key goes, in Base64, into a new file that
//     only its owner can read; the public key is printed, ready for the build setting
//     BRINMOOR_UPDATE_PUBLIC_KEY.
// brinmoor-sign-update sign SECRET-KEY-FILE MANIFEST.json
//     Prints the manifest with its "signature" added.
#include "settingsui/UpdateSignature.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Returns 2 for a wrong command line, so that callers can tell it from the 1 of failure().
int usage()
{
    std::fputs("usage: brinmoor-sign-update keygen SECRET-KEY-FILE\n"
               "       brinmoor-sign-update sign SECRET-KEY-FILE MANIFEST.json\n",
               stderr);
    return 2;
}

int failure(const QString &message)
{
    std::fprintf(stderr, "brinmoor-sign-update: %s\n", qPrintable(message));
    return 1;
}

// Gives nullopt for a file that cannot be opened or is larger than 1 MiB. An empty file still
// gives a value, an empty array.
std::optional<QByteArray> readSmallFile(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return std::nullopt;
    return file.readAll();
}

int keygen(const char *path)
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray secretText =
        QByteArray(reinterpret_cast<const char *>(secretKey), sizeof secretKey).toBase64() + '\n';
    sodium_memzero(secretKey, sizeof secretKey);
    // O_EXCL makes the call fail if the path exists, so an earlier key is never overwritten. The
    // mode is given at creation, so the file is at no time open to others.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno))));
    // A short write counts as a failure, since a truncated key is of no use.
    const bool written = ::write(fd, secretText.constData(), size_t(secretText.size())) == secretText.size();
    // close() stands first so that it runs even when the write failed; its own error counts too.
    if (::close(fd) != 0 || !written)
        return failure(QStringLiteral("could not write the secret key"));
    // Printed only once the secret key is written, so no public key is given out without its
    // partner.
    std::printf("%s\n", QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey).toBase64().constData());
    return 0;
}

int sign(const char *keyPath, const char *manifestPath)
{
    const auto keyText = readSmallFile(keyPath);
    if (!keyText)
        return failure(QStringLiteral("cannot read the secret key file"));
    // Trimming drops the newline that keygen() puts after the Base64 text.
    const auto key = UpdateSignature::decodeBase64(keyText->trimmed());
    if (!key)
        return failure(QStringLiteral("the secret key file does not hold Base64"));
    const auto manifest = readSmallFile(manifestPath);
    if (!manifest)
        return failure(QStringLiteral("cannot read the manifest"));
    QString error;
    const auto signedManifest = UpdateSignature::signManifest(*manifest, *key, &error);
    if (!signedManifest)
        return failure(error);
    // Only the signed manifest goes to standard output; messages go to standard error, so the
    // output can be redirected to a file.
    std::fwrite(signedManifest->constData(), 1, size_t(signedManifest->size()), stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before any other libsodium call. A negative result is the failure; 1 only means
    // that it was already initialised.
    if (sodium_init() < 0)
        return failure(QStringLiteral("libsodium could not start"));
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc == 3 && std::strcmp(argv[1], "keygen") == 0)
        return keygen(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "sign") == 0)
        return sign(argv[2], argv[3]);
    return usage();
}
