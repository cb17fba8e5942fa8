// The signature that lets the activity service recognise our requests, and the
// two requests that carry it: the activity page address and the progress
// report body. Every function is pure: the service's address and the signing
// key are handed in, and the key never leaves here except inside a digest.
// Any thread.
#pragma once

#include <cstddef>
#include <string>

// The MD5 digest of `length` bytes at `data`, as 32 uppercase hexadecimal
// digits in digest order, leading zeros kept. Empty only when the crypto
// library cannot compute MD5 at all.
std::string Md5Hex(const void* data, std::size_t length);

// Md5Hex of `text` immediately followed by `key`.
std::string SignText(const std::string& text, const std::string& key);

// SignText of `first` then `second`, joined with nothing between them.
std::string SignConcat(const std::string& first, const std::string& second, const std::string& key);

// The activity page for the embedded browser: `serviceUrl` (scheme, host and
// port), the path and query "/vantix/download/?1=1", then "&uid=" and the
// identifier as it is, then "&sign=" and SignText of the identifier.
std::string BuildActivityPageUrl(const std::string& serviceUrl, const std::string& key,
                                 const std::string& uid);

// A progress report body: "uid=UID&rate=RATE&sign=SIGN", values as they are,
// where SIGN is SignConcat(rate text, identifier): rate first, although the
// pairs show the identifier first; the service checks it in that order.
std::string BuildRateReport(const std::string& key, const std::string& uid, int rate);
