/* For libFuzzer targets that read JSON: one byte of an input stands for a
 * long run of the byte before it. json-glib's parser recurses per level, so
 * only a text far longer than the fuzzer's default input limit (4 KB) nests
 * deep enough to exhaust a stack; with the run byte a short input reaches
 * such a text. Header only: the targets are built apart from the tree. */
#ifndef TNTEST_FUZZ_RUN_H
#define TNTEST_FUZZ_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace tntest {

/* The run byte ("\x01" in the dictionary) and the run it stands for: deeper
 * than a sanitized build's stack takes. */
constexpr uint8_t FUZZ_RUN_BYTE = 0x01;
constexpr size_t FUZZ_RUN_LENGTH = 200000;

/* The size bytes of data, the first run byte after another byte replaced
 * by FUZZ_RUN_LENGTH copies of that byte; later run bytes stay as they
 * are. */
inline std::string fuzz_expand_run(const uint8_t *data, size_t size)
{
	const char *text = reinterpret_cast<const char *>(data);
	const void *at = size > 1 ? memchr(text + 1, FUZZ_RUN_BYTE, size - 1) : nullptr;
	if (!at)
		return std::string(text, size);
	size_t i = static_cast<size_t>(static_cast<const char *>(at) - text);
	std::string out(text, i);
	out.append(FUZZ_RUN_LENGTH, text[i - 1]);
	out.append(text + i + 1, size - i - 1);
	return out;
}

} // namespace tntest

#endif
