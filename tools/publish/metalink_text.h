// The Metalink 4 document a publisher serves beside the manifest: the file's
// mirrors, size, SHA-256 and the SHA-256 of each of its pieces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/manifest_text.h"

// Where the document is saved beside the manifest, and how the manifest names
// it: an address relative to the manifest's own.
constexpr char kMetalinkFileName[] = "JWDownload.meta4";
// The piece length when the publisher names none.
constexpr std::uint64_t kDefaultPieceBytes = 1024 * 1024;

// The SHA-256 of each `pieceBytes` piece of the file at `path`, lowercase, in
// file order. False when it cannot be read.
bool HashPieces(const std::string& path, std::uint64_t pieceBytes, std::vector<std::string>& hashes);

// The document for `file`: the file's own address first, then `mirrors`,
// preferred in that order.
std::string MetalinkText(const PublishedFile& file, const std::vector<std::string>& mirrors,
                         std::uint64_t pieceBytes, const std::vector<std::string>& pieceSha256);

// The manifest lines that name the document and vouch for it by its SHA-256.
std::string MetalinkManifestLines(const std::string& metalinkText);
