#pragma once
// The results service's settings. Each comes from the environment or,
// failing that, from the settings file given with --config (NAME=VALUE
// lines, '#' comments; the file holds the salt and perhaps a database
// password, so it must belong to the service's user or root and others may
// neither read nor change it). Nothing is built in.
//
//   OMBRIX_SERVER_LISTEN      address:port to listen on (default 127.0.0.1:8080; port 0: any free one, logged)
//   OMBRIX_SERVER_CERT_FILE   TLS certificate (PEM); with the key, the server speaks HTTPS
//   OMBRIX_SERVER_KEY_FILE    its private key (PEM)
//   OMBRIX_SERVER_UPLOAD_DIR  where the FTP server writes uploaded results files (required)
//   OMBRIX_SERVER_DATA_DIR    the service's own files: the SQLite database, archived uploads (required)
//   OMBRIX_SERVER_DATABASE    "sqlite:PATH" or a "postgresql://..." URI (default sqlite:DATA_DIR/results.sqlite)
//   OMBRIX_SERVER_SALT        the results files' checksum salt: the program build's OMBRIX_CHECKSUM_SALT (required)
//   OMBRIX_SERVER_UPLOADED    what becomes of a registered upload: "archive" (default) or "remove"
//   OMBRIX_SERVER_THREADS     requests served at once (default 16)
//   OMBRIX_SERVER_THREADS_PER_CLIENT
//                             of those, at most this many for one client (default a quarter
//                             of OMBRIX_SERVER_THREADS, at least 1; behind a reverse proxy,
//                             all of them)
//   OMBRIX_SERVER_CONNECTIONS_PER_CLIENT
//                             connections one client may hold open (default 32;
//                             behind a reverse proxy, all of the proxy's)
//   OMBRIX_SERVER_CONNECTION_MEMORY
//                             MiB the open connections may take in all (default 256)
// A client is an IPv4 address, or the /64 of an IPv6 one.
//   OMBRIX_SERVER_CHART_JS    the chart library served to the pages
//                             (default Debian's /usr/share/javascript/chart.js/chart.min.js)
// Without a certificate the server speaks plain HTTP, and only on an address
// that resolves to loopback addresses only (behind a reverse proxy that
// speaks HTTPS). A name beginning with OMBRIX_SERVER_ that is none of these,
// in the environment as in the file, is refused: a misspelt setting would
// otherwise be left at its default without a word.

#include <string>
#include <vector>

struct ServerSettings {
    std::string listenHost;
    int listenPort = 0;
    std::string certFile;
    std::string keyFile;
    std::string uploadDirectory;
    std::string dataDirectory;
    std::string database;
    std::string salt;
    bool archiveUploads = true;
    int threads = 16;
    int threadsPerClient = 4;
    int connectionsPerClient = 32;
    int connectionMemoryMiB = 256;
    std::string chartJsFile;

    bool UsesTls() const { return !certFile.empty(); }
    // DATA_DIR/archive when uploads are archived, else empty.
    std::string ArchiveDirectory() const;
};

// Reads and checks the settings (not yet the files they name); false with a
// one-line message. `configFile` may be empty.
bool LoadServerSettings(const std::string& configFile, ServerSettings& settings, std::string& error);

// Checks that the service can start with these settings: the certificate and
// key load, the upload directory can be read (and changed, since registered
// files are put away), the data directory written, the two lie apart (the
// upload directory is not "/", neither holds the other, and the SQLite
// database is not in the upload directory), the chart library is a regular
// file of sensible size. Creates the archive directory. False with a
// one-line message.
bool CheckServerFiles(const ServerSettings& settings, std::string& error);

// What a start and --check-config warn of (the development salt), one
// line each; never the salt itself.
std::vector<std::string> ServerSettingsWarnings(const ServerSettings& settings);

// The settings as --check-config prints them: one "NAME = value" line each,
// the salt and any database password hidden.
std::string DescribeServerSettings(const ServerSettings& settings);
