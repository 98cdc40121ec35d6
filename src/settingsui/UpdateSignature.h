#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the program and the signing tool share about signed update manifests: the tag
// line that heads every signed message and the message itself. Plain Qt Core and
// libsodium, so the signing tool builds without the rest of the program.
namespace UpdateSignature {

// The first 19 bytes of every signed message, the last a line feed.
const QByteArray &tagLine();

// The signed message: the tag line, then the version, the lower-cased digest, the
// download address and the notes, joined by line feeds (none after the notes).
QByteArray message(const QString &version, const QString &sha256, const QString &downloadURL, const QString &notes);

// Strict standard Base64 (the alphabet and its padding, nothing else).
std::optional<QByteArray> decodeBase64(const QByteArray &text);

// A signature in standard or URL-safe Base64, padded or not, as its raw bytes.
std::optional<QByteArray> decodeSignature(const QString &text);

// Signs a manifest (a JSON object with "version", "downloadURL", "sha256" and optional
// "notes") with a 64-byte Ed25519 secret key; the manifest comes back with its
// "signature" in standard Base64. None, with a reason in `error`, when the manifest
// cannot be signed as it stands.
std::optional<QByteArray> signManifest(const QByteArray &json, const QByteArray &secretKey, QString *error);

} // namespace UpdateSignature
