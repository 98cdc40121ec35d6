// The update manifest: its JSON form, the address rule, version order and validation.
#include "settingsui/BrinmoorUpdater.h"

#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "settingsui/UpdateSignature.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <sodium.h>

#include <limits>

namespace {

// Holds the highest version that validate has accepted. Under another name the stored value would
// no longer be found, and an older manifest would pass again.
const QString highestSeenKey = QStringLiteral("app.highestSeenUpdate");

// One part of a version: a whole decimal integer with an optional sign, else 0. A
// number too large for 64 bits saturates, so long digit runs still order correctly
// against short ones.
qint64 versionPart(const QString &part)
{
    // "12" gives 12 and "-3" gives -3, while "3b" and a lone "+" give 0.
    qsizetype i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) {
        negative = part[i] == u'-';
        ++i;
    }
    if (i == part.size())
        return 0;
    qint64 value = 0;
    bool saturated = false;
    for (; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, so the arithmetic cannot overflow: after 922337203685477580 a
        // 7 still fits and gives the 64-bit maximum, while an 8 saturates. The loop goes on after
        // that, because a later character that is no digit still turns the whole part into 0.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            saturated = true;
        else
            value = value * 10 + digit;
    }
    if (saturated)
        value = std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

bool isLowerHex64(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::optional<QString> optionalString(const QJsonObject &object, const char *key, bool &ok)
{
    // An absent key and a JSON null both mean no value. `ok` is cleared here but not set, so
    // fromJson can pass one flag through its three calls and test it once.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        ok = false;
    return value.toString();
}

} // namespace

// m_utf8 is made from m_text, as `text` has been moved from by then; m_text must therefore stay
// declared before it.
UpdaterError::UpdaterError(LocalizedText text)
    : m_text(std::move(text))
    , m_utf8(m_text.text().toUtf8())
{
}

// Compares part by part as numbers, with absent parts counted as 0: "1.10" is above "1.9", and
// "1.2" equals "1.2.0". Empty parts are dropped, so "1..2" reads as "1.2". The result is exactly
// -1, 0 or 1, and validate tests for those values.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.', Qt::SkipEmptyParts);
    const QStringList right = b.split(u'.', Qt::SkipEmptyParts);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? versionPart(left[i]) : 0;
        const qint64 y = i < right.size() ? versionPart(right[i]) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isAllowedUpdateURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http is kept to this machine, by exact comparison with three spellings. QUrl gives an
    // IPv6 host without its brackets, hence "::1".
    const QString host = url.host();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

const QByteArray &BrinmoorUpdater::signatureTagLine()
{
    return UpdateSignature::tagLine();
}

// Checks the JSON types only; whether the texts are acceptable and properly signed is left to
// validate.
std::optional<BrinmoorUpdater::Manifest> BrinmoorUpdater::Manifest::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue downloadURL = object.value(QLatin1String("downloadURL"));
    if (!version.isString() || !downloadURL.isString())
        return std::nullopt;
    bool ok = true;
    Manifest m;
    m.version = version.toString();
    m.downloadURL = downloadURL.toString();
    m.sha256 = optionalString(object, "sha256", ok);
    m.notes = optionalString(object, "notes", ok);
    m.signature = optionalString(object, "signature", ok);
    if (!ok)
        return std::nullopt;
    return m;
}

QByteArray BrinmoorUpdater::signedMessage(const Manifest &m)
{
    // Absent notes and empty notes give the same signed bytes, as they do in signManifest.
    return UpdateSignature::message(m.version, m.sha256.value_or(QString()), m.downloadURL,
                                    m.notes.value_or(QString()));
}

BrinmoorUpdater::Manifest BrinmoorUpdater::validate(const Manifest &m)
{
    // A signed manifest cannot be told from a forged one by a copy that holds no key:
    // say so, rather than blaming the manifest.
    if (m_publicKey.isEmpty())
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.noKey")));
    // The signed message joins the fields with line feeds: a line break inside a field
    // could move text from one field into the next under the same signature.
    if (m.version.isEmpty() || hasLineBreak(m.version))
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.noVersion")));

    // Upper-case digits are accepted, since the signed message lower-cases the digest as well.
    if (!m.sha256 || !isLowerHex64(m.sha256->toLower()))
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.noChecksum")));

    const QUrl download(m.downloadURL, QUrl::StrictMode);
    if (hasLineBreak(m.downloadURL) || !download.isValid() || !isAllowedUpdateURL(download))
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.downloadHTTPS")));

    const LocalizedText unsignedText(QStringLiteral("updates.error.unsigned"));
    if (!m.signature)
        throw UpdaterError(unsignedText);
    const auto signature = UpdateSignature::decodeSignature(*m.signature);
    const auto key = UpdateSignature::decodeBase64(m_publicKey.toLatin1());
    // 32 key bytes take exactly 44 Base64 characters with padding. The sizes are settled before
    // the verification because libsodium gets bare pointers for key and signature and reads fixed
    // lengths from them.
    if (!signature || !key || key->size() != crypto_sign_PUBLICKEYBYTES || m_publicKey.size() != 44)
        throw UpdaterError(unsignedText);

    const QByteArray message = signedMessage(m);
    if (signature->size() != crypto_sign_BYTES
        || crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       size_t(message.size()),
                                       reinterpret_cast<const unsigned char *>(key->constData()))
               != 0)
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.badSignature")));

    // Reached only with a verified signature, so a forged manifest cannot raise the stored version
    // and shut out later updates.
    UserDefaults &defaults = UserDefaults::standard();
    const QString stored = defaults.stringValue(highestSeenKey).value_or(QString());
    // With 1.4 stored, 1.3 gives -1 and is refused, 1.4 gives 0 and passes without a write, and
    // 1.5 gives 1 and is stored. The value rises on validation, not on installation: from then on
    // 1.4 is refused even if 1.5 was not installed.
    const int order = compareVersions(m.version, stored);
    if (!stored.isEmpty() && order == -1)
        throw UpdaterError(LocalizedText(QStringLiteral("updates.error.rollback")));
    if (order == 1)
        defaults.setString(highestSeenKey, m.version);
    return m;
}

QString BrinmoorUpdater::hexString(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}
