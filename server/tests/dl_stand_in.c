/* Stands in for a library the service loads on first use (dl_test_support.h
 * names it as libcurl or libcrypto): it loads, but has only the first call
 * the service resolves from each, so resolving stops at the second. */

int curl_global_init(long flags);
void *EVP_CIPHER_CTX_new(void);

int curl_global_init(long flags)
{
	(void)flags;
	return 2; /* CURLE_FAILED_INIT: never reached, resolving fails first */
}

void *EVP_CIPHER_CTX_new(void)
{
	return 0;
}
