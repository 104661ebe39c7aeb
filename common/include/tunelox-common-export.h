/* Marks the functions libtunelox-common exports; everything else in the
 * library stays hidden. */
#ifndef TUNELOX_COMMON_EXPORT_H
#define TUNELOX_COMMON_EXPORT_H

#define TN_EXPORT __attribute__((visibility("default")))

#endif
