// The signature that lets the activity service recognise our requests, and the
// two requests that carry it: the activity page address and the progress
// report body. The signing key comes from the settings and never leaves this
// file except inside a digest.
#pragma once

#include <cstddef>
#include <string>

// The MD5 digest of `length` bytes at `data`, as 32 uppercase hexadecimal
// digits in digest order, leading zeros kept. Empty only when the crypto
// library cannot compute MD5 at all.
std::string Md5Hex(const void* data, std::size_t length);

// Md5Hex of `text` immediately followed by the signing key.
std::string SignText(const std::string& text);

// SignText of `first` then `second`, joined with nothing between them.
std::string SignConcat(const std::string& first, const std::string& second);

// The activity page for the embedded browser: the service's address, the path
// and query "/vantix/download/?1=1", then "&uid=" and the identifier as it is,
// then "&sign=" and SignText of the identifier.
std::string BuildActivityPageUrl(const std::string& uid);

// A progress report body: "uid=UID&rate=RATE&sign=SIGN", values as they are,
// where SIGN is SignConcat(rate text, identifier): rate first, although the
// pairs show the identifier first; the service checks it in that order.
std::string BuildRateReport(const std::string& uid, int rate);
