/* The AccountSvc structures: one generic implementation driven by a field
 * table per structure (built from the interface header's field lists), and
 * the named functions of each structure over it. */
#include "AccountSvc_private.h"

#include <dlog.h>

#include <glib.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

// Stores, copies, frees and serialises the ASVC_STRUCTS records through four recursive walkers
// driven by descriptors. The field lists are expanded in turn into records, into tables giving
// kind and offset per field, and into exported functions that call the walkers with the matching
// descriptor. Record, table and wire form share the order of the list, so reordering fields
// changes the wire format. Setters and getters copy, which leaves each record the owner of its
// strings, nested records and lists.
enum asvc_kind { K_STR, K_INT, K_LONG, K_DOUBLE, K_BOOL, K_STRUCT, K_LIST };

struct asvc_desc;
// elem is set for K_STRUCT and K_LIST, where it describes the nested record or the list element;
// for the other kinds it is NULL and must not be followed.
struct asvc_field {
	asvc_kind kind;
	size_t offset;
	const asvc_desc *elem;
};
// size is the record's full sizeof, which lets the walkers allocate it. Descriptors are declared
// extern before the tables, as a field may point to one defined later.
struct asvc_desc {
	size_t size;
	const asvc_field *fields;
	size_t count;
};

/* The records: strings owned (NULL unset), nested structures owned (NULL
 * while never set), lists as arrays of owned elements (NULL when empty). */
#define ASVC_MEMBER_STR(F, T) char *F;
#define ASVC_MEMBER_INT(F, T) int F;
#define ASVC_MEMBER_LONG(F, T) long long F;
#define ASVC_MEMBER_DOUBLE(F, T) double F;
#define ASVC_MEMBER_BOOL(F, T) bool F;
#define ASVC_MEMBER_STRUCT(F, T) struct T##_s *F;
#define ASVC_MEMBER_LIST(F, T) GPtrArray *F;
// Pastes the kind onto the macro name: kind LONG gives a long long, kind LIST a GPtrArray pointer.
// A new kind needs a macro in each such family and a case in the walkers.
#define ASVC_MEMBER(S, F, K, T) ASVC_MEMBER_##K(F, T)
#define ASVC_RECORD(S) \
	struct S##_s { \
		ASVC_FIELDS_##S(ASVC_MEMBER) \
	};
ASVC_STRUCTS(ASVC_RECORD)

#define ASVC_DESC_DECL(S) extern const asvc_desc S##_desc;
ASVC_STRUCTS(ASVC_DESC_DECL)

#define ASVC_ELEM_STR(T) NULL
#define ASVC_ELEM_INT(T) NULL
#define ASVC_ELEM_LONG(T) NULL
#define ASVC_ELEM_DOUBLE(T) NULL
#define ASVC_ELEM_BOOL(T) NULL
#define ASVC_ELEM_STRUCT(T) &T##_desc
#define ASVC_ELEM_LIST(T) &T##_desc
#define ASVC_FIELD(S, F, K, T) {K_##K, offsetof(struct S##_s, F), ASVC_ELEM_##K(T)},
#define ASVC_DESC(S) \
	static const asvc_field S##_fields[] = {ASVC_FIELDS_##S(ASVC_FIELD)}; \
	const asvc_desc S##_desc = {sizeof(struct S##_s), S##_fields, sizeof(S##_fields) / sizeof(S##_fields[0])};
ASVC_STRUCTS(ASVC_DESC)

#define AT(p, f, type) (*(type *)((char *)(p) + (f)->offset))

static void _asvc_free(const asvc_desc *d, void *p)
{
	if (!p)
		return;
	for (size_t i = 0; i < d->count; i++) {
		const asvc_field *f = &d->fields[i];
		if (f->kind == K_STR) {
			free(AT(p, f, char *));
		} else if (f->kind == K_STRUCT) {
			_asvc_free(f->elem, AT(p, f, void *));
		} else if (f->kind == K_LIST) {
			GPtrArray *a = AT(p, f, GPtrArray *);
			// The arrays are made without a free function, so g_ptr_array_free would release only
			// the pointers; the elements have to go first.
			for (guint n = 0; a && n < a->len; n++)
				_asvc_free(f->elem, g_ptr_array_index(a, n));
			if (a)
				g_ptr_array_free(a, TRUE);
		}
	}
	free(p);
}

static void *_asvc_clone(const asvc_desc *d, const void *p)
{
	// Zeroed memory keeps a half-filled copy valid: fields not reached yet are NULL, so the oom
	// path can hand it to _asvc_free.
	void *c = calloc(1, d->size);
	if (!c)
		return NULL;
	for (size_t i = 0; i < d->count; i++) {
		const asvc_field *f = &d->fields[i];
		switch (f->kind) {
		case K_STR:
			if (AT(p, f, char *) && !(AT(c, f, char *) = strdup(AT(p, f, char *))))
				goto oom;
			break;
		case K_INT:
			AT(c, f, int) = AT(p, f, int);
			break;
		case K_LONG:
			AT(c, f, long long) = AT(p, f, long long);
			break;
		case K_DOUBLE:
			AT(c, f, double) = AT(p, f, double);
			break;
		case K_BOOL:
			AT(c, f, bool) = AT(p, f, bool);
			break;
		case K_STRUCT:
			if (AT(p, f, void *) && !(AT(c, f, void *) = _asvc_clone(f->elem, AT(p, f, void *))))
				goto oom;
			break;
		case K_LIST: {
			GPtrArray *a = AT(p, f, GPtrArray *);
			if (!a)
				break;
			// Stored in the copy before it is filled, so if the third of five elements fails, the
			// two already added are freed with c. GLib aborts when it can't allocate, hence no
			// NULL test.
			GPtrArray *b = AT(c, f, GPtrArray *) = g_ptr_array_new();
			for (guint n = 0; n < a->len; n++) {
				void *e = _asvc_clone(f->elem, g_ptr_array_index(a, n));
				if (!e)
					goto oom;
				g_ptr_array_add(b, e);
			}
			break;
		}
		}
	}
	return c;
oom:
	_asvc_free(d, c);
	return NULL;
}

static int _asvc_write(const asvc_desc *d, const void *p, rpc_port_parcel_h parcel)
{
	int r = 0;
	for (size_t i = 0; i < d->count && r == 0; i++) {
		const asvc_field *f = &d->fields[i];
		switch (f->kind) {
		case K_STR:
			// The wire has no mark for unset: NULL goes out as an empty string, just as a set
			// empty string does.
			r = rpc_port_parcel_write_string(parcel, p && AT(p, f, char *) ? AT(p, f, char *) : "");
			break;
		case K_INT:
			r = rpc_port_parcel_write_int32(parcel, p ? AT(p, f, int) : 0);
			break;
		case K_LONG:
			r = rpc_port_parcel_write_int64(parcel, p ? AT(p, f, long long) : 0);
			break;
		case K_DOUBLE:
			r = rpc_port_parcel_write_double(parcel, p ? AT(p, f, double) : 0.0);
			break;
		case K_BOOL:
			r = rpc_port_parcel_write_bool(parcel, p ? AT(p, f, bool) : false);
			break;
		case K_STRUCT:
			// A missing nested record still writes its whole layout. With one string and one int
			// it sends "" and 0, which keeps later fields in position; the reader then gets an
			// allocated record, not NULL.
			r = _asvc_write(f->elem, p ? AT(p, f, void *) : NULL, parcel);
			break;
		case K_LIST: {
			GPtrArray *a = p ? AT(p, f, GPtrArray *) : NULL;
			r = rpc_port_parcel_write_array_count(parcel, a ? (int)a->len : 0);
			for (guint n = 0; a && n < a->len && r == 0; n++)
				r = _asvc_write(f->elem, g_ptr_array_index(a, n), parcel);
			break;
		}
		}
	}
	return r;
}

static int _asvc_read(const asvc_desc *d, rpc_port_parcel_h parcel, void **out)
{
	*out = NULL;
	void *p = calloc(1, d->size);
	if (!p)
		return RPC_PORT_ERROR_OUT_OF_MEMORY;
	int r = 0;
	for (size_t i = 0; i < d->count && r == 0; i++) {
		const asvc_field *f = &d->fields[i];
		switch (f->kind) {
		case K_STR:
			r = rpc_port_parcel_read_string(parcel, &AT(p, f, char *));
			break;
		case K_INT:
			r = rpc_port_parcel_read_int32(parcel, &AT(p, f, int));
			break;
		case K_LONG:
			r = rpc_port_parcel_read_int64(parcel, &AT(p, f, long long));
			break;
		case K_DOUBLE:
			r = rpc_port_parcel_read_double(parcel, &AT(p, f, double));
			break;
		case K_BOOL:
			r = rpc_port_parcel_read_bool(parcel, &AT(p, f, bool));
			break;
		case K_STRUCT:
			r = _asvc_read(f->elem, parcel, &AT(p, f, void *));
			break;
		case K_LIST: {
			/* The count is at most the bytes left, and every element
			 * reads at least one of them or fails the parcel. */
			int n = 0;
			r = rpc_port_parcel_read_array_count(parcel, &n);
			// An empty list leaves the pointer NULL, as in a record that never had an element
			// added.
			if (r != 0 || n == 0)
				break;
			// Attached to p before the loop, so a failure at a later element frees the earlier
			// ones through p.
			GPtrArray *a = AT(p, f, GPtrArray *) = g_ptr_array_new();
			for (int k = 0; k < n && r == 0; k++) {
				void *e = NULL;
				r = _asvc_read(f->elem, parcel, &e);
				if (e)
					g_ptr_array_add(a, e);
			}
			break;
		}
		}
	}
	if (r != 0) {
		_asvc_free(d, p);
		return r;
	}
	*out = p;
	return 0;
}

// Returns from the function it is used in, so it fits only functions with an int result. The
// do/while makes it one statement after an if without braces.
#define ASVC_BAD_PARAMETER() \
	do { \
		ASVC_LOG(DLOG_ERROR, "Invalid parameter"); \
		return RPC_PORT_ERROR_INVALID_PARAMETER; \
	} while (0)

// The setter copies before it frees, so a failed strdup keeps the old value, and value may even
// point at the stored string. The getter returns a copy the caller must free, or -ENODATA with
// *value untouched when nothing was set.
#define ASVC_DEF_STR(S, F, T) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, const char *value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		char *copy = strdup(value); \
		if (!copy) \
			return RPC_PORT_ERROR_OUT_OF_MEMORY; \
		free(h->F); \
		h->F = copy; \
		return 0; \
	} \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, char **value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		if (!h->F) \
			return -ENODATA; \
		*value = strdup(h->F); \
		return *value ? 0 : RPC_PORT_ERROR_OUT_OF_MEMORY; \
	}
// Scalars have no unset state: a fresh record reads back 0 or false with success, not -ENODATA.
#define ASVC_DEF_SCALAR(S, F, K) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, ASVC_CTYPE_##K value) \
	{ \
		if (!h) \
			ASVC_BAD_PARAMETER(); \
		h->F = value; \
		return 0; \
	} \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, ASVC_CTYPE_##K *value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		*value = h->F; \
		return 0; \
	}
#define ASVC_DEF_INT(S, F, T) ASVC_DEF_SCALAR(S, F, INT)
#define ASVC_DEF_LONG(S, F, T) ASVC_DEF_SCALAR(S, F, LONG)
#define ASVC_DEF_DOUBLE(S, F, T) ASVC_DEF_SCALAR(S, F, DOUBLE)
#define ASVC_DEF_BOOL(S, F, T) ASVC_DEF_SCALAR(S, F, BOOL)
// Nested records are deep-copied both ways, so editing one obtained from the getter does not touch
// h until it is set again. The caller destroys that copy.
#define ASVC_DEF_STRUCT(S, F, T) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, rpc_port_##T##_h value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		rpc_port_##T##_h copy = (rpc_port_##T##_h)_asvc_clone(&T##_desc, value); \
		if (!copy) \
			return RPC_PORT_ERROR_OUT_OF_MEMORY; \
		_asvc_free(&T##_desc, h->F); \
		h->F = copy; \
		return 0; \
	} \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, rpc_port_##T##_h *value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		if (!h->F) \
			return -ENODATA; \
		*value = (rpc_port_##T##_h)_asvc_clone(&T##_desc, h->F); \
		return *value ? 0 : RPC_PORT_ERROR_OUT_OF_MEMORY; \
	}
// add deep-copies, while foreach lends the stored element itself: a callback may edit it but must
// not destroy it. A callback returning false ends the walk, still with result 0. remove moves
// later elements down, so after removing index 1 of 3 the former index 2 is index 1.
#define ASVC_DEF_LIST(S, F, T) \
	int rpc_port_##S##_add_##F(rpc_port_##S##_h h, rpc_port_##T##_h value) \
	{ \
		if (!h || !value) \
			ASVC_BAD_PARAMETER(); \
		void *copy = _asvc_clone(&T##_desc, value); \
		if (!copy) \
			return RPC_PORT_ERROR_OUT_OF_MEMORY; \
		if (!h->F) \
			h->F = g_ptr_array_new(); \
		g_ptr_array_add(h->F, copy); \
		return 0; \
	} \
	int rpc_port_##S##_foreach_##F(rpc_port_##S##_h h, bool (*callback)(rpc_port_##T##_h value, void *user_data), \
				      void *user_data) \
	{ \
		if (!h || !callback) \
			ASVC_BAD_PARAMETER(); \
		for (guint n = 0; h->F && n < h->F->len; n++) \
			if (!callback((rpc_port_##T##_h)g_ptr_array_index(h->F, n), user_data)) \
				break; \
		return 0; \
	} \
	int rpc_port_##S##_remove_##F(rpc_port_##S##_h h, unsigned int nth) \
	{ \
		if (!h || !h->F || nth >= h->F->len) \
			ASVC_BAD_PARAMETER(); \
		_asvc_free(&T##_desc, g_ptr_array_index(h->F, nth)); \
		g_ptr_array_remove_index(h->F, nth); \
		return 0; \
	} \
	int rpc_port_##S##_get_##F##_length(rpc_port_##S##_h h, unsigned int *length) \
	{ \
		if (!h || !length) \
			ASVC_BAD_PARAMETER(); \
		*length = h->F ? h->F->len : 0; \
		return 0; \
	}
#define ASVC_DEF_FIELD(S, F, K, T) ASVC_DEF_##K(S, F, T)
// Handles from create, clone, the struct getters and _read are all calloc blocks of the same
// record layout, so destroy fits each of them. The wire pair takes the parcel first and tests no
// argument itself.
#define ASVC_DEF_STRUCT_FUNCS(S) \
	int rpc_port_##S##_create(rpc_port_##S##_h *h) \
	{ \
		if (!h) \
			ASVC_BAD_PARAMETER(); \
		*h = (rpc_port_##S##_h)calloc(1, sizeof(struct S##_s)); \
		return *h ? 0 : RPC_PORT_ERROR_OUT_OF_MEMORY; \
	} \
	int rpc_port_##S##_destroy(rpc_port_##S##_h h) \
	{ \
		if (!h) \
			ASVC_BAD_PARAMETER(); \
		_asvc_free(&S##_desc, h); \
		return 0; \
	} \
	int rpc_port_##S##_clone(rpc_port_##S##_h h, rpc_port_##S##_h *clone) \
	{ \
		if (!h || !clone) \
			ASVC_BAD_PARAMETER(); \
		*clone = (rpc_port_##S##_h)_asvc_clone(&S##_desc, h); \
		return *clone ? 0 : RPC_PORT_ERROR_OUT_OF_MEMORY; \
	} \
	int _rpc_port_##S##_write(rpc_port_parcel_h p, rpc_port_##S##_h h) \
	{ \
		return _asvc_write(&S##_desc, h, p); \
	} \
	int _rpc_port_##S##_read(rpc_port_parcel_h p, rpc_port_##S##_h *h) \
	{ \
		return _asvc_read(&S##_desc, p, (void **)h); \
	} \
	ASVC_FIELDS_##S(ASVC_DEF_FIELD)

extern "C" {
ASVC_STRUCTS(ASVC_DEF_STRUCT_FUNCS)
}
