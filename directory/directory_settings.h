#pragma once

#include <QString>
#include <chrono>
#include <memory>

// Where the server that a path goes to was named or found.
enum class ServerSource {
    PathHost,     // the path names its own host
    Option,       // the command line's --server
    SettingsFile, // [directory] server in settings.ini
    LdapConf,     // URI in ldap.conf or LDAPURI
    DnsSrv,       // the domain's controllers in DNS
    Remembered,   // a controller found in DNS by an earlier search, while it answers
    DomainName    // the domain's own DNS name, when DNS names no controller
};

class ControllerMemory;

// How the directory is reached. Filled by the front end (window or command
// line) before a run; the password lives in memory only.
struct DirectorySettings {
    enum class Authentication {
        Kerberos, // SASL GSSAPI with the user's ticket cache
        Simple    // a user name and password handed in at run time
    };

    // LDAP URI such as ldaps://dc1.corp.local. Empty: libldap's configured
    // default (ldap.conf URI, LDAPURI), else a controller that DNS names for
    // the DN's domain, else that domain's DNS name.
    QString defaultServer;
    // Where defaultServer came from: ServerSource::Option or ServerSource::SettingsFile.
    ServerSource defaultServerSource = ServerSource::SettingsFile;
    Authentication authentication = Authentication::Kerberos;
    QString user;
    QString password;
    // CA certificate file that replaces libldap's configured one; empty keeps it.
    QString caCertificateFile;
    // Bound on every network call: binding and each request.
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
    // Bound on reaching a server at all; a controller that does not answer
    // within it gives way to the next one that DNS names.
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(5);
    // How long, from its first failure, a connection that went away is tried
    // again before the directory counts as lost.
    std::chrono::milliseconds reconnectWindow = std::chrono::seconds(10);
    // Where the controller found for a domain is kept from one search to the
    // next (the window's lifetime, kestrane-cli's cache file); none: every
    // service looks in DNS once.
    std::shared_ptr<ControllerMemory> controllerMemory;
};
