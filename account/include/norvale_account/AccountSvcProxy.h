/* The client side of the account agent's rpc-port interface AccountSvc:
 * the structures that travel on it, the delegates that carry its
 * asynchronous answers, and the proxy whose methods send requests.
 *
 * Structures. For each structure S below there is an opaque handle
 * rpc_port_S_h with
 *   int rpc_port_S_create(rpc_port_S_h *h);      every field unset or 0
 *   int rpc_port_S_destroy(rpc_port_S_h h);
 *   int rpc_port_S_clone(rpc_port_S_h h, rpc_port_S_h *clone);
 * and per field F, by the field's type:
 *   string  int rpc_port_S_set_F(h, const char *value)   copies; NULL refused
 *           int rpc_port_S_get_F(h, char **value)        fresh copy (free());
 *                                                        NO_DATA when unset
 *   int32, int64, double, bool
 *           int rpc_port_S_set_F(h, <type> value)
 *           int rpc_port_S_get_F(h, <type> *value)
 *   structure T
 *           int rpc_port_S_set_F(h, rpc_port_T_h value)  copies
 *           int rpc_port_S_get_F(h, rpc_port_T_h *value) fresh copy (destroy it)
 *   list of T
 *           int rpc_port_S_add_F(h, rpc_port_T_h value)  appends a copy
 *           int rpc_port_S_foreach_F(h, bool (*cb)(rpc_port_T_h value, void *user_data), void *user_data)
 *                                                        in order; false stops
 *           int rpc_port_S_remove_F(h, unsigned int nth)
 *           int rpc_port_S_get_F_length(h, unsigned int *length)
 * An unset string travels as "", so a received string is never unset.
 * Results: 0, or -22 for a NULL argument, -12 when memory runs out, -61
 * for an unset string.
 *
 * Proxy and delegates: see below the structures. Every callback runs on
 * the main loop of the thread that created the proxy, the thread that must
 * make every call of this header. */
#ifndef NORVALE_ACCOUNT_ACCOUNTSVC_PROXY_H
#define NORVALE_ACCOUNT_ACCOUNTSVC_PROXY_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The structures in wire order: X(structure, field, kind, element type). */
#define ASVC_FIELDS_NameS(X) \
	X(NameS, FamilyName, STR, _) X(NameS, MiddleName, STR, _) X(NameS, GivenName, STR, _) \
	X(NameS, PhoneticFamily, STR, _) X(NameS, PhoneticMiddle, STR, _) X(NameS, PhoneticGiven, STR, _) \
	X(NameS, Prefix, STR, _) X(NameS, Suffix, STR, _) X(NameS, Verified, STR, _) X(NameS, Source, STR, _)
#define ASVC_FIELDS_BirthdayS(X) \
	X(BirthdayS, Day, STR, _) X(BirthdayS, Month, STR, _) X(BirthdayS, Year, STR, _) \
	X(BirthdayS, Date, STR, _) X(BirthdayS, Type, STR, _) X(BirthdayS, Verified, STR, _) \
	X(BirthdayS, Source, STR, _)
#define ASVC_FIELDS_VALUE4(S, X) \
	X(S, Value, STR, _) X(S, Type, STR, _) X(S, Label, STR, _) X(S, Key, STR, _) X(S, Verified, STR, _)
#define ASVC_FIELDS_MessengerS(X) ASVC_FIELDS_VALUE4(MessengerS, X)
#define ASVC_FIELDS_PhoneS(X) ASVC_FIELDS_VALUE4(PhoneS, X)
#define ASVC_FIELDS_EmailS(X) ASVC_FIELDS_VALUE4(EmailS, X)
#define ASVC_FIELDS_EventS(X) ASVC_FIELDS_VALUE4(EventS, X)
#define ASVC_FIELDS_WebS(X) X(WebS, Value, STR, _) X(WebS, Key, STR, _) X(WebS, Verified, STR, _)
#define ASVC_FIELDS_VALUE(S, X) X(S, Value, STR, _) X(S, Verified, STR, _)
#define ASVC_FIELDS_NicknameS(X) ASVC_FIELDS_VALUE(NicknameS, X)
#define ASVC_FIELDS_GenderS(X) ASVC_FIELDS_VALUE(GenderS, X)
#define ASVC_FIELDS_StatusS(X) ASVC_FIELDS_VALUE(StatusS, X)
#define ASVC_FIELDS_NoteS(X) ASVC_FIELDS_VALUE(NoteS, X)
#define ASVC_FIELDS_PhotoS(X) \
	X(PhotoS, Url, STR, _) X(PhotoS, CreateIndex, STR, _) X(PhotoS, CreateTime, STR, _) \
	X(PhotoS, Hash, STR, _) X(PhotoS, Verified, STR, _)
#define ASVC_FIELDS_OrganizationS(X) \
	X(OrganizationS, Company, STR, _) X(OrganizationS, Department, STR, _) \
	X(OrganizationS, Title, STR, _) X(OrganizationS, Verified, STR, _)
#define ASVC_FIELDS_HealthS(X) \
	X(HealthS, Height, STR, _) X(HealthS, Weight, STR, _) X(HealthS, ActivityLevel, STR, _) \
	X(HealthS, Verified, STR, _)
#define ASVC_FIELDS_PrivacyS(X) \
	X(PrivacyS, Name, INT, _) X(PrivacyS, Birthday, INT, _) X(PrivacyS, Messenger, INT, _) \
	X(PrivacyS, Phone, INT, _) X(PrivacyS, Email, INT, _) X(PrivacyS, Web, INT, _) \
	X(PrivacyS, Event, INT, _) X(PrivacyS, Nickname, INT, _) X(PrivacyS, Photo, INT, _) \
	X(PrivacyS, Organization, INT, _) X(PrivacyS, Gender, INT, _) X(PrivacyS, Status, INT, _) \
	X(PrivacyS, Note, INT, _) X(PrivacyS, Health, INT, _)
#define ASVC_FIELDS_ProfileS(X) \
	X(ProfileS, Type, STR, _) X(ProfileS, Resource, STR, _) X(ProfileS, UpdateType, STR, _) \
	X(ProfileS, Reserved, STR, _) \
	X(ProfileS, NameList, LIST, NameS) X(ProfileS, BirthdayList, LIST, BirthdayS) \
	X(ProfileS, MessengerList, LIST, MessengerS) X(ProfileS, PhoneList, LIST, PhoneS) \
	X(ProfileS, EmailList, LIST, EmailS) X(ProfileS, WebList, LIST, WebS) X(ProfileS, EventList, LIST, EventS) \
	X(ProfileS, Nickname, STRUCT, NicknameS) X(ProfileS, Photo, STRUCT, PhotoS) \
	X(ProfileS, Organization, STRUCT, OrganizationS) X(ProfileS, Gender, STRUCT, GenderS) \
	X(ProfileS, Status, STRUCT, StatusS) X(ProfileS, Note, STRUCT, NoteS) X(ProfileS, Health, STRUCT, HealthS) \
	X(ProfileS, Privacy, STRUCT, PrivacyS)
#define ASVC_FIELDS_PlaceS(X) \
	X(PlaceS, Name, STR, _) X(PlaceS, Address, STR, _) X(PlaceS, WifiName, STR, _) \
	X(PlaceS, WifiBssid, STR, _) X(PlaceS, BtName, STR, _) X(PlaceS, BtAddress, STR, _) \
	X(PlaceS, Category, INT, _) X(PlaceS, Type, INT, _) X(PlaceS, LocationSource, INT, _) \
	X(PlaceS, Latitude, DOUBLE, _) X(PlaceS, Longitude, DOUBLE, _) X(PlaceS, Reserved, STR, _)
#define ASVC_FIELDS_PlaceInfoS(X) \
	X(PlaceInfoS, size, INT, _) X(PlaceInfoS, Reserved, STR, _) X(PlaceInfoS, PlaceList, LIST, PlaceS)
#define ASVC_FIELDS_AccountS(X) \
	X(AccountS, AccessToken, STR, _) X(AccountS, ApiServerUrl, STR, _) X(AccountS, AuthCode, STR, _) \
	X(AccountS, AuthServerUrl, STR, _) X(AccountS, ClientId, STR, _) X(AccountS, ClientSecret, STR, _) \
	X(AccountS, CountryCode, STR, _) X(AccountS, DeviceUniqueCode, STR, _) \
	X(AccountS, LastAccessToken, STR, _) X(AccountS, LoginId, STR, _) X(AccountS, Mcc, STR, _) \
	X(AccountS, Password, STR, _) X(AccountS, RefreshToken, STR, _) X(AccountS, Scope, STR, _) \
	X(AccountS, UserId, STR, _) X(AccountS, SigninAppMessage, STR, _) X(AccountS, Aaa, STR, _) \
	X(AccountS, Bbb, STR, _) X(AccountS, Ccc, STR, _) X(AccountS, Reserved, STR, _) \
	X(AccountS, TncStatus, INT, _) X(AccountS, TokenExpiresIn, INT, _) X(AccountS, TokenIssueTime, INT, _) \
	X(AccountS, LongExpiresIn, LONG, _) X(AccountS, LongIssueTime, LONG, _)

/* Every structure, elements before the structures that hold them. */
#define ASVC_STRUCTS(S) \
	S(NameS) S(BirthdayS) S(MessengerS) S(PhoneS) S(EmailS) S(WebS) S(EventS) S(NicknameS) S(PhotoS) \
	S(OrganizationS) S(GenderS) S(StatusS) S(NoteS) S(HealthS) S(PrivacyS) S(ProfileS) S(PlaceS) \
	S(PlaceInfoS) S(AccountS)

#define ASVC_TYPEDEF(S) typedef struct S##_s *rpc_port_##S##_h;
ASVC_STRUCTS(ASVC_TYPEDEF)
#undef ASVC_TYPEDEF

#define ASVC_CTYPE_INT int
#define ASVC_CTYPE_LONG long long
#define ASVC_CTYPE_DOUBLE double
#define ASVC_CTYPE_BOOL bool
#define ASVC_DECL_STR(S, F, T) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, const char *value); \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, char **value);
#define ASVC_DECL_SCALAR(S, F, K) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, ASVC_CTYPE_##K value); \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, ASVC_CTYPE_##K *value);
#define ASVC_DECL_INT(S, F, T) ASVC_DECL_SCALAR(S, F, INT)
#define ASVC_DECL_LONG(S, F, T) ASVC_DECL_SCALAR(S, F, LONG)
#define ASVC_DECL_DOUBLE(S, F, T) ASVC_DECL_SCALAR(S, F, DOUBLE)
#define ASVC_DECL_BOOL(S, F, T) ASVC_DECL_SCALAR(S, F, BOOL)
#define ASVC_DECL_STRUCT(S, F, T) \
	int rpc_port_##S##_set_##F(rpc_port_##S##_h h, rpc_port_##T##_h value); \
	int rpc_port_##S##_get_##F(rpc_port_##S##_h h, rpc_port_##T##_h *value);
#define ASVC_DECL_LIST(S, F, T) \
	int rpc_port_##S##_add_##F(rpc_port_##S##_h h, rpc_port_##T##_h value); \
	int rpc_port_##S##_foreach_##F(rpc_port_##S##_h h, bool (*callback)(rpc_port_##T##_h value, void *user_data), \
				      void *user_data); \
	int rpc_port_##S##_remove_##F(rpc_port_##S##_h h, unsigned int nth); \
	int rpc_port_##S##_get_##F##_length(rpc_port_##S##_h h, unsigned int *length);
#define ASVC_DECL_FIELD(S, F, K, T) ASVC_DECL_##K(S, F, T)
#define ASVC_DECL_STRUCT_FUNCS(S) \
	int rpc_port_##S##_create(rpc_port_##S##_h *h); \
	int rpc_port_##S##_destroy(rpc_port_##S##_h h); \
	int rpc_port_##S##_clone(rpc_port_##S##_h h, rpc_port_##S##_h *clone); \
	ASVC_FIELDS_##S(ASVC_DECL_FIELD)
ASVC_STRUCTS(ASVC_DECL_STRUCT_FUNCS)

/* ---- delegates ----------------------------------------------------------------
 * A delegate carries the callback of one asynchronous answer. Each kind
 * numbers its delegates from 1 in creation order, process-wide. The
 * structure given to a callback belongs to the proxy and dies when the
 * callback returns: copy what you keep. A delegate made with once is
 * freed by the proxy after its one callback. */
typedef struct AccountSvc_delegate_s *rpc_port_AccountSvc_ResponseCb_h;
typedef struct AccountSvc_delegate_s *rpc_port_AccountSvc_ResponseErrorCb_h;
typedef struct AccountSvc_delegate_s *rpc_port_AccountSvc_ResponsePlaceCb_h;
typedef struct AccountSvc_delegate_s *rpc_port_AccountSvc_ResponseProfileCb_h;

typedef void (*rpc_port_AccountSvc_ResponseCb_cb)(void *user_data, int error, rpc_port_AccountS_h info);
typedef void (*rpc_port_AccountSvc_ResponseErrorCb_cb)(void *user_data, int error);
typedef void (*rpc_port_AccountSvc_ResponsePlaceCb_cb)(void *user_data, int error, rpc_port_PlaceInfoS_h info);
typedef void (*rpc_port_AccountSvc_ResponseProfileCb_cb)(void *user_data, int error, rpc_port_ProfileS_h info);

/* A new delegate, or NULL when memory runs out or callback is NULL. Until
 * a method takes it, the caller frees it with _destroy. */
rpc_port_AccountSvc_ResponseCb_h rpc_port_AccountSvc_ResponseCb_create(rpc_port_AccountSvc_ResponseCb_cb callback,
								      bool once, void *user_data);
rpc_port_AccountSvc_ResponseErrorCb_h rpc_port_AccountSvc_ResponseErrorCb_create(
	rpc_port_AccountSvc_ResponseErrorCb_cb callback, bool once, void *user_data);
rpc_port_AccountSvc_ResponsePlaceCb_h rpc_port_AccountSvc_ResponsePlaceCb_create(
	rpc_port_AccountSvc_ResponsePlaceCb_cb callback, bool once, void *user_data);
rpc_port_AccountSvc_ResponseProfileCb_h rpc_port_AccountSvc_ResponseProfileCb_create(
	rpc_port_AccountSvc_ResponseProfileCb_cb callback, bool once, void *user_data);
int rpc_port_AccountSvc_ResponseCb_destroy(rpc_port_AccountSvc_ResponseCb_h h);
int rpc_port_AccountSvc_ResponseErrorCb_destroy(rpc_port_AccountSvc_ResponseErrorCb_h h);
int rpc_port_AccountSvc_ResponsePlaceCb_destroy(rpc_port_AccountSvc_ResponsePlaceCb_h h);
int rpc_port_AccountSvc_ResponseProfileCb_destroy(rpc_port_AccountSvc_ResponseProfileCb_h h);

/* ---- proxy -------------------------------------------------------------------- */
typedef struct AccountSvc_s *rpc_port_proxy_AccountSvc_h;

typedef struct {
	void (*connected)(rpc_port_proxy_AccountSvc_h h, void *user_data);
	void (*disconnected)(rpc_port_proxy_AccountSvc_h h, void *user_data);
	void (*rejected)(rpc_port_proxy_AccountSvc_h h, void *user_data);
} rpc_port_proxy_AccountSvc_callback_s;

/* A proxy of the endpoint app's AccountSvc port, not connected yet. -1 for
 * a missing argument or memory; the platform's error otherwise. */
int rpc_port_proxy_AccountSvc_create(const char *stub_appid, rpc_port_proxy_AccountSvc_callback_s *callback,
				     void *user_data, rpc_port_proxy_AccountSvc_h *h);
/* Starts connecting; the connected or rejected callback follows. The
 * platform's error when that fails at once (-13: refused), -1 for NULL. */
int rpc_port_proxy_AccountSvc_connect(rpc_port_proxy_AccountSvc_h h);
/* Frees the proxy and every delegate it holds; no callback follows. */
int rpc_port_proxy_AccountSvc_destroy(rpc_port_proxy_AccountSvc_h h);

/* Takes a delegate back from the proxy (after the method that carried it
 * failed) and frees it. -1 when the proxy does not hold it. */
int rpc_port_proxy_AccountSvc_ResponseCb_dispose(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountSvc_ResponseCb_h d);
int rpc_port_proxy_AccountSvc_ResponseErrorCb_dispose(rpc_port_proxy_AccountSvc_h h,
						      rpc_port_AccountSvc_ResponseErrorCb_h d);
int rpc_port_proxy_AccountSvc_ResponsePlaceCb_dispose(rpc_port_proxy_AccountSvc_h h,
						      rpc_port_AccountSvc_ResponsePlaceCb_h d);
int rpc_port_proxy_AccountSvc_ResponseProfileCb_dispose(rpc_port_proxy_AccountSvc_h h,
							rpc_port_AccountSvc_ResponseProfileCb_h d);

/* Methods. Each blocks until the agent's answer (at most 5 seconds) and
 * returns the agent's result, or -1 when the proxy is not connected, an
 * argument is missing, the request cannot be sent or no answer came. A
 * method given a delegate holds it from then on, also when it fails (see
 * _dispose); the delegate's callback runs later with the agent's answer. */
int rpc_port_proxy_AccountSvc_invoke_GetDefaultAccount(rpc_port_proxy_AccountSvc_h h, char **login_id);
int rpc_port_proxy_AccountSvc_invoke_SetDefaultAccount(rpc_port_proxy_AccountSvc_h h, const char *login_id);
int rpc_port_proxy_AccountSvc_invoke_IsSignedIn(rpc_port_proxy_AccountSvc_h h, const char *login_id,
						bool *signed_in);
/* *ids: a fresh array of fresh strings (free each and the array). */
int rpc_port_proxy_AccountSvc_invoke_GetAccountList(rpc_port_proxy_AccountSvc_h h, char ***ids, int *count);
/* *result: a fresh structure the caller destroys. */
int rpc_port_proxy_AccountSvc_invoke_GetLastAccessToken(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							rpc_port_AccountS_h *result);
int rpc_port_proxy_AccountSvc_invoke_RequestAccessToken(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							rpc_port_AccountSvc_ResponseCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_RequestAuthcode(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						     rpc_port_AccountSvc_ResponseCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_RequestAuthcodeEffortless(rpc_port_proxy_AccountSvc_h h,
							       rpc_port_AccountS_h info,
							       rpc_port_AccountSvc_ResponseCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_RequestPlaceInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						      rpc_port_AccountSvc_ResponsePlaceCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_RequestProfileInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
							const char *category,
							rpc_port_AccountSvc_ResponseProfileCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_UpdateProfileInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						       int type, rpc_port_ProfileS_h profile,
						       rpc_port_AccountSvc_ResponseErrorCb_h cb);
/* The agent reads the privacy values from the Privacy member of a whole
 * profile record. */
int rpc_port_proxy_AccountSvc_invoke_UpdatePrivacyInfo(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						       rpc_port_ProfileS_h privacy,
						       rpc_port_AccountSvc_ResponseErrorCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_CommonAccount(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						   int type, rpc_port_AccountSvc_ResponseCb_h cb);
int rpc_port_proxy_AccountSvc_invoke_CommonProfile(rpc_port_proxy_AccountSvc_h h, rpc_port_AccountS_h info,
						   int type, const char *category,
						   rpc_port_AccountSvc_ResponseProfileCb_h cb);

#ifdef __cplusplus
}
#endif

#endif
