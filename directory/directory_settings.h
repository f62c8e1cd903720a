#pragma once

#include <QString>
#include <chrono>

// How the directory is reached. Filled by the front end (window or command
// line) before a run; the password lives in memory only.
struct DirectorySettings {
    enum class Authentication {
        Kerberos, // SASL GSSAPI with the user's ticket cache
        Simple    // a user name and password handed in at run time
    };

    // LDAP URI such as ldaps://dc1.corp.local. Empty: libldap's configured
    // default (ldap.conf URI, LDAPURI), else the DNS name from the DN's DC= parts.
    QString defaultServer;
    Authentication authentication = Authentication::Kerberos;
    QString user;
    QString password;
    // CA certificate file that replaces libldap's configured one; empty keeps it.
    QString caCertificateFile;
    // Bound on every network call: connecting, binding and each request.
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};
