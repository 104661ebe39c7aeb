/*
 * Overwrites text in place through explicit_bzero, taking the length from strlen or from the
 * string's own size.
 */
#include "TnSecret.h"

#include <stdlib.h>
#include <string.h>

void TnSecret::wipe(char *text)
{
	if (text)
		explicit_bzero(text, strlen(text));
}

void TnSecret::wipe(std::string *text)
{
	if (!text)
		return;
	if (!text->empty())
		explicit_bzero(&(*text)[0], text->size());
	text->clear();
}

void TnSecret::release(char *text)
{
	wipe(text);
	free(text);
}
