/* What the library's modules share and callers never see. */
#ifndef NORVALE_ACCOUNT_PRIVATE_H
#define NORVALE_ACCOUNT_PRIVATE_H

#define NORVALE_ACCOUNT_VERSION "1.4.9"

extern const char *const _norvale_account_version;

#endif
