/* Storage space: the internal memory's size and free space, as statvfs of
 * the file system that holds the app's data folder (the least free one,
 * when a folder in it lies on another), or of the host root for a process
 * that is no app; or the override of state/storage.ini. */
#ifndef STORAGE_H
#define STORAGE_H

#include <sys/statvfs.h>

#include <tizen_error.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	STORAGE_ERROR_NONE = TIZEN_ERROR_NONE,
	STORAGE_ERROR_INVALID_PARAMETER = TIZEN_ERROR_INVALID_PARAMETER,
	STORAGE_ERROR_OUT_OF_MEMORY = TIZEN_ERROR_OUT_OF_MEMORY,
	STORAGE_ERROR_NOT_SUPPORTED = TIZEN_ERROR_NOT_SUPPORTED,
	STORAGE_ERROR_OPERATION_FAILED = TIZEN_ERROR_STORAGE | 0x12,
} storage_error_e;

/* Sizes in the usual way: f_blocks, f_bfree and f_bavail count f_frsize
 * units (64-bit counts, so sizes above 4 GiB are exact). */
int storage_get_internal_memory_size(struct statvfs *buf);
/* The watch has no external storage: STORAGE_ERROR_NOT_SUPPORTED. */
int storage_get_external_memory_size(struct statvfs *buf);

#ifdef __cplusplus
}
#endif

#endif
