#pragma once

// What the build says about updates (CMake cache variables BRINMOOR_UPDATE_PUBLIC_KEY
// and BRINMOOR_UPDATE_FEED_HOST); both empty when the build names none.
namespace UpdateBuildSettings {

// The Base64 Ed25519 public key that verifies update manifests.
const char *publicKeyBase64();
// The host of the default update feed.
const char *feedHost();

} // namespace UpdateBuildSettings
