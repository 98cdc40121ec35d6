/*
 * Builds the byte string that an update signature covers, decodes keys and signatures, and signs
 * manifests. message defines the signed bytes: signManifest signs its result, and the checking
 * side has to rebuild the same bytes from the parsed fields. The signature covers those fields,
 * not the JSON text, so key order and indentation may change without breaking it. The functions
 * share no state but the constant tag.
 */
#include "settingsui/UpdateSignature.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace UpdateSignature {

const QByteArray &tagLine()
{
    static const QByteArray tag = QByteArrayLiteral("brinmoor-update-v1\n");
    static_assert(sizeof("brinmoor-update-v1\n") - 1 == 19);
    return tag;
}

QByteArray message(const QString &version, const QString &sha256, const QString &downloadURL, const QString &notes)
{
    QByteArray m = tagLine();
    m += version.toUtf8();
    m += '\n';
    m += sha256.toLower().toUtf8();
    m += '\n';
    m += downloadURL.toUtf8();
    m += '\n';
    // The notes come last, so they may hold line breaks without blurring where another field ends.
    m += notes.toUtf8();
    return m;
}

std::optional<QByteArray> decodeBase64(const QByteArray &text)
{
    if (sodium_init() < 0)
        return std::nullopt;
    // Room for the worst case: 44 characters get a 36-byte buffer for 32 decoded bytes, and the
    // extra 3 make up for the rounding of the division.
    QByteArray out(text.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t length = 0;
    // The null for ignored characters makes a space or line break an error, and the null for the
    // end position does the same for unread trailing text.
    if (sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()), text.constData(),
                          size_t(text.size()), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    out.truncate(qsizetype(length));
    return out;
}

std::optional<QByteArray> decodeSignature(const QString &text)
{
    QByteArray standard = text.toUtf8();
    standard.replace('-', '+').replace('_', '/');
    // A 64-byte signature without padding has 86 characters and gets two "=" to reach 88.
    while (standard.size() % 4 != 0)
        standard += '=';
    return decodeBase64(standard);
}

std::optional<QByteArray> signManifest(const QByteArray &json, const QByteArray &secretKey, QString *error)
{
    auto fail = [error](const char *why) -> std::optional<QByteArray> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (sodium_init() < 0)
        return fail("libsodium could not start");
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return fail("the secret key must be 64 bytes");
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return fail("the manifest is not a JSON object");
    QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("downloadURL"));
    const QJsonValue sha256 = object.value(QLatin1String("sha256"));
    const QJsonValue notes = object.value(QLatin1String("notes"));
    if (!version.isString() || !url.isString() || !sha256.isString())
        return fail("\"version\", \"downloadURL\" and \"sha256\" must be texts");
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return fail("\"notes\" must be a text");
    const QString hex = sha256.toString().toLower();
    // fromHex skips characters that are not hexadecimal digits, so a text holding one does not
    // come back the same.
    if (hex.size() != 64 || QByteArray::fromHex(hex.toLatin1()).toHex() != hex.toLatin1())
        return fail("\"sha256\" must be 64 hexadecimal digits");
    // The program refuses these: a line break would let one field run into the next.
    for (const QString &field : {version.toString(), url.toString()}) {
        if (field.contains(u'\n') || field.contains(u'\r'))
            return fail("\"version\" and \"downloadURL\" must not hold line breaks");
    }
    const QByteArray m = message(version.toString(), hex, url.toString(), notes.toString());
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(m.constData()), size_t(m.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    // Replaces a signature the manifest already had; the old one plays no part in the signed
    // bytes.
    object.insert(QLatin1String("signature"), QString::fromLatin1(signature.toBase64()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace UpdateSignature
