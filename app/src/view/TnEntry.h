/* The entry of the text input page: the framework's entry set up for
 * account data (password keyboard, visible text, no prediction or
 * capitals); the back key first clears a text selection. Main loop only;
 * callbacks run there. */
#ifndef TN_ENTRY_H
#define TN_ENTRY_H

#include <Entry.h>

class TnEntry : public Contents::Entry {
public:
	/* style is copied; null for none. */
	explicit TnEntry(const char *style);

protected:
	Evas_Object *onCreateView(Evas_Object *parent, void *param) override;
	~TnEntry() override;

private:
	char *m_style = nullptr;
};

#endif
