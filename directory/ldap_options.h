#pragma once

struct ldap;

// Sets a libldap option on `handle` (or the library's defaults when null).
// Raises DirectoryError when libldap refuses it: a connection never goes on
// without a setting it was meant to have, the TLS checks above all.
void SetLdapOption(ldap* handle, int option, const void* value, const char* name);
