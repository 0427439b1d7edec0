/*
 * Reaches an SMB server and works on its files through one libsmbclient context per SmbSession.
 * SmbEndpointFor turns a server name into host and port, and ResolveSmbHost turns the host into
 * the numeric address the constructor expects. Login probes the port and logs in over IPC$,
 * Connect tries a share, and Open yields the file that ReadAt, WriteAt, Size and Close take. Once
 * the session is built, calls into the context run under its mutex, and failures are reported as
 * errno values.
 */
#include "platform/smb_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nimbrel::platform {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Nothing the library says reaches a log or the terminal: its messages may
// name users and paths, and at higher levels credentials.
void DropLibraryMessage(void*, int, const char*) {}

void Authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                  int userSize, char* password, int passwordSize) {
    // The user data is the session itself, set in the constructor; this is how a plain C callback
    // finds its credentials.
    const auto* session = static_cast<const SmbSession*>(smbc_getOptionUserData(context));
    if (session) session->FillCredentials(workgroup, workgroupSize, user, userSize, password, passwordSize);
}

// Text that does not fit is cut and still terminated: a size of 16 keeps 15 characters.
void CopyInto(char* out, int size, const char* text) {
    if (size <= 0) return;
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
}

// Path characters travel percent-encoded where the URL would read them otherwise.
std::string Encode(const std::string& text) {
    // '/' stays as the separator, while '%', '#' and '?' are escaped. A space, 0x20, becomes
    // "%20": the high four bits pick the first digit, the low four the second.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr("/$._-~!&'()*+,;=@", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Splits at the last colon. "HOST:1445" gives HOST and 1445; "[::1]:1445" gives ::1 and 1445,
// since that colon follows the bracket; "[::1]" keeps the default port.
std::optional<SmbEndpoint> ParseSmbEndpoint(const std::string& text, int defaultPort) {
    SmbEndpoint e;
    e.port = defaultPort;
    auto colon = text.rfind(':');
    // An IPv6 address in brackets keeps its colons.
    if (colon != std::string::npos && text.find(']') != std::string::npos && colon < text.find(']'))
        colon = std::string::npos;
    e.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        // At most five digits reach stoi, so it cannot throw or overflow; 99999 passes here and
        // fails the range check below.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        e.port = std::stoi(port);
    }
    if (e.host.size() > 2 && e.host.front() == '[' && e.host.back() == ']') e.host = e.host.substr(1, e.host.size() - 2);
    if (e.host.empty() || e.port < 1 || e.port > 65535) return std::nullopt;
    return e;
}

std::optional<SmbEndpoint> SmbEndpointFor(const std::string& server, const NetworkConfiguration& configuration) {
    // The name is looked up in upper case, so only upper-case keys in smbServers can match. The
    // entry found may carry its own port; smbPort fills in otherwise.
    auto known = configuration.smbServers.find(Upper(server));
    return ParseSmbEndpoint(known != configuration.smbServers.end() ? known->second : server, configuration.smbPort);
}

std::optional<std::string> ResolveSmbHost(const std::string& host, int& error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        // Every lookup failure becomes this one errno, for which SmbAnswer has the bad network
        // path answer.
        error = EHOSTUNREACH;
        return std::nullopt;
    }
    char text[INET6_ADDRSTRLEN] = {};
    // The first IPv4 result wins; without one, the first result of whatever family is used.
    const addrinfo* pick = found;
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            pick = a;
            break;
        }
    ::getnameinfo(pick->ai_addr, pick->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    return std::string(text);
}

// Connects without blocking so that poll, not the system's own connect timeout, sets the limit.
// The address must be numeric: a host name gives EINVAL. The socket is closed again whatever the
// outcome.
int ProbeSmbServer(const std::string& address, int port, int timeoutMs) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        return EINVAL;
    }
    int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        result = errno;
        if (result == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, timeoutMs);
            if (ready == 0) {
                result = ETIMEDOUT;
            } else {
                // A writable socket only means the attempt has ended. SO_ERROR tells how, and
                // replaces EINPROGRESS in `result` with 0 or the connect error.
                socklen_t size = sizeof result;
                if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
            }
        }
    }
    ::close(fd);
    return result;
}

// The added terminator lets Text() serve as a C string. Locking comes after it because push_back
// may move the buffer, and mlock applies to addresses.
Secret::Secret(const std::string& text) : data_(text.begin(), text.end()) {
    data_.push_back('\0');
    ::mlock(data_.data(), data_.size());
}

// Wiped before unlocking, so the pages stay in memory while they hold the text; explicit_bzero is
// not optimized away as a plain memset could be.
Secret::~Secret() {
    ::explicit_bzero(data_.data(), data_.size());
    ::munlock(data_.data(), data_.size());
}

SmbSession::SmbSession(const NetworkConfiguration& configuration, std::string server, std::string address, int port,
                       std::string user, const std::string& password)
    : server_(std::move(server)), address_(std::move(address)), user_(std::move(user)),
      domain_(configuration.smbDomain), password_(password), port_(port), timeoutMs_(configuration.smbTimeoutMs) {
    context_ = smbc_new_context();
    // A null context_ marks a session that could not be set up; Login, Connect, Open and
    // MakeFolder then answer ENOMEM.
    if (!context_) return;
    smbc_setDebug(context_, 0);
    smbc_setLogCallback(context_, nullptr, DropLibraryMessage);
    // The context keeps this raw pointer, so the session must stay at one address; copying is
    // deleted, which also rules out moving.
    smbc_setOptionUserData(context_, this);
    smbc_setFunctionAuthDataWithContext(context_, Authenticate);
    smbc_setTimeout(context_, timeoutMs_);
    smbc_setPort(context_, static_cast<std::uint16_t>(port_));
    smbc_setOptionUseKerberos(context_, 0);
    smbc_setOptionFallbackAfterKerberos(context_, 1);
    // Without this the library may fall back to an anonymous login after a refused one, and Login
    // would take a wrong password for a good one.
    smbc_setOptionNoAutoAnonymousLogin(context_, 1);
    smbc_setOptionUseCCache(context_, 0);
    if (!smbc_init_context(context_)) {
        smbc_free_context(context_, 1);
        context_ = nullptr;
        return;
    }
    // An empty bound is passed as null, which leaves that end of the protocol range to the
    // library.
    if (!configuration.smbProtocolMin.empty() || !configuration.smbProtocolMax.empty())
        smbc_setOptionProtocols(context_, configuration.smbProtocolMin.empty() ? nullptr : configuration.smbProtocolMin.c_str(),
                                configuration.smbProtocolMax.empty() ? nullptr : configuration.smbProtocolMax.c_str());
}

SmbSession::~SmbSession() {
    std::lock_guard lock(mutex_);
    // The 1 forces the shutdown even with files or connections open, so no file from Open may be
    // used after its session is gone.
    if (context_) smbc_free_context(context_, 1);
}

// Takes no lock: the library calls back from inside a call that already holds mutex_, which is not
// recursive, so locking here would deadlock. The fields read here do not change after
// construction.
void SmbSession::FillCredentials(char* workgroup, int workgroupSize, char* user, int userSize, char* password,
                                 int passwordSize) const {
    CopyInto(workgroup, workgroupSize, domain_.c_str());
    CopyInto(user, userSize, user_.c_str());
    CopyInto(password, passwordSize, password_.Text());
}

std::string SmbSession::Url(const std::string& share, const std::string& path) const {
    std::string host = address_.find(':') != std::string::npos ? "[" + address_ + "]" : address_;
    std::string relative = path;
    for (char& c : relative)
        if (c == '\\') c = '/';
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return "smb://" + host + "/" + Encode(share) + "/" + Encode(relative);
}

int SmbSession::Login() {
    // The library cannot tell an absent server from one that refuses to list
    // IPC$ after a good login (both ECONNREFUSED), so the port is tried first.
    if (int reached = ProbeSmbServer(address_, port_, timeoutMs_); reached != 0) return reached;
    // Locked only after the probe, so waiting for an absent server does not hold up other calls on
    // the session.
    std::lock_guard lock(mutex_);
    if (!context_) return ENOMEM;
    errno = 0;
    SMBCFILE* folder = smbc_getFunctionOpendir(context_)(context_, Url("IPC$", "").c_str());
    if (folder) {
        smbc_getFunctionClosedir(context_)(context_, folder);
        return 0;
    }
    // Saved at once, before another call can change errno. ECONNREFUSED here ends as 0, because
    // the probe has already shown that the port answers.
    const int error = errno;
    // Only a refused login counts: IPC$ has no folder to list.
    return error == EACCES || error == EPERM || error == ETIMEDOUT ? error : 0;
}

int SmbSession::Connect(const std::string& share) {
    std::lock_guard lock(mutex_);
    if (!context_) return ENOMEM;
    struct stat st {};
    errno = 0;
    // Asking for the share's root makes the library connect the share; the attributes returned are
    // not used.
    if (smbc_getFunctionStat(context_)(context_, Url(share, "").c_str(), &st) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

SMBCFILE* SmbSession::Open(const std::string& share, const std::string& path, int flags, int& error) {
    std::lock_guard lock(mutex_);
    if (!context_) {
        error = ENOMEM;
        return nullptr;
    }
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(context_)(context_, Url(share, path).c_str(), flags, 0666);
    // errno was cleared before the call, so an old value is not reported; EIO stands in when the
    // library sets none, so a failure never looks like 0.
    if (!file) error = errno != 0 ? errno : EIO;
    return file;
}

// Seek and read share one lock, so another thread cannot move the position between them. The count
// may be less than asked for, and 0 means the end of the file. A non-null file implies a context,
// so context_ is not checked.
std::int64_t SmbSession::ReadAt(SMBCFILE* file, std::uint64_t offset, std::span<std::uint8_t> out, int& error) {
    std::lock_guard lock(mutex_);
    errno = 0;
    // Setting the position is local to the library: one read is one round trip.
    if (smbc_getFunctionLseek(context_)(context_, file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = errno != 0 ? errno : EIO;
        return -1;
    }
    ssize_t n = smbc_getFunctionRead(context_)(context_, file, out.data(), out.size());
    if (n < 0) error = errno != 0 ? errno : EIO;
    return n;
}

std::int64_t SmbSession::WriteAt(SMBCFILE* file, std::uint64_t offset, std::span<const std::uint8_t> data,
                                 int& error) {
    std::lock_guard lock(mutex_);
    errno = 0;
    if (smbc_getFunctionLseek(context_)(context_, file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        error = errno != 0 ? errno : EIO;
        return -1;
    }
    // May write fewer bytes than given; the caller compares the count and continues from offset
    // plus that count.
    ssize_t n = smbc_getFunctionWrite(context_)(context_, file, data.data(), data.size());
    if (n < 0) error = errno != 0 ? errno : EIO;
    return n;
}

std::int64_t SmbSession::Size(SMBCFILE* file, int& error) {
    std::lock_guard lock(mutex_);
    struct stat st {};
    errno = 0;
    if (smbc_getFunctionFstat(context_)(context_, file, &st) == 0) return st.st_size;
    error = errno != 0 ? errno : EIO;
    return -1;
}

int SmbSession::MakeFolder(const std::string& share, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!context_) return ENOMEM;
    errno = 0;
    if (smbc_getFunctionMkdir(context_)(context_, Url(share, path).c_str(), 0777) == 0) return 0;
    return errno != 0 ? errno : EIO;
}

// The file must come from this session's Open and must not be used again afterwards.
int SmbSession::Close(SMBCFILE* file) {
    std::lock_guard lock(mutex_);
    errno = 0;
    return smbc_getFunctionClose(context_)(context_, file) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

}  // namespace nimbrel::platform
