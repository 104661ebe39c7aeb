/* A list page file read by the page reader. The first input byte picks
 * the reader (ordinary or search page), the rest is the file, where a run
 * byte stands for a long run (fuzz_run.h); every item read is walked
 * through its getters. */
#include "JsonParser.h"
#include "fuzz/fuzz_run.h"

#include <glib.h>
#include <stddef.h>
#include <stdint.h>

static void walk(Contents::ListItemInfo *page)
{
	for (int i = 0; i < page->getItemCount(); i++) {
		Contents::ItemInfo *item = page->getItem(i);
		char *text = nullptr;
		item->getSubTitle(&text);
		g_free(text);
		item->getUrl(&text);
		g_free(text);
		item->getImageUrl(&text);
		g_free(text);
		(void)item->getSourceType();
	}
	(void)page->getPageIndex();
	(void)page->getViewId();
	(void)page->getContextUri();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	bool search = data[0] & 1;
	std::string text = tntest::fuzz_expand_run(data + 1, size - 1);
	Contents::JsonParser parser;
	if (!parser.load(text.data(), text.size()))
		return 0;
	Contents::ListItemInfo page;
	if (search)
		parser.getRootSearchList(&page);
	else
		parser.getRootList(&page);
	walk(&page);
	return 0;
}
