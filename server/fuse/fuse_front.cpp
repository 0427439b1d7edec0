#define FUSE_USE_VERSION 312
#include "server/fuse/fuse_front.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <algorithm>
#include <vector>

#include "common/error.h"
#include "server/fuse/share_backend.h"
#include "server/fuse/share_paths.h"

namespace nimbrel::sim {
namespace {

// Worker threads of the mount; libfuse's default of 10 is taken by a handful
// of readers of one slow server.
constexpr unsigned kMaxWorkerThreads = 64;

// What fi->fh points to while a file is open.
struct OpenFile {
    ShareNode node;
    std::string server;
    int fd = -1;             // real files
    std::string serverFile;  // a file the server produces, read afresh each time
    const void* front = nullptr;
};

// Handles still open at an unmount get no release from the kernel: they are
// freed with their front. Guarded by openFilesMutex.
std::mutex openFilesMutex;
std::set<OpenFile*> openFiles;

void Forget(OpenFile* h) {
    if (!h) return;
    {
        std::lock_guard lock(openFilesMutex);
        openFiles.erase(h);
    }
    if (h->fd >= 0) ::close(h->fd);
    delete h;
}

FuseFront& Front() { return *static_cast<FuseFront*>(fuse_get_context()->private_data); }
ShareBackend& Backend() { return Front().Backend(); }
OpenFile* Handle(fuse_file_info* fi) { return fi ? reinterpret_cast<OpenFile*>(fi->fh) : nullptr; }

const std::time_t kStartTime = std::time(nullptr);

SharePath Parse(const char* path) {
    return ParseSharePath(path, [](std::string_view name) { return Backend().FindServer(name); });
}

// Directory descriptor of the real folder of the path's server, or -errno.
int Folder(const SharePath& p) { return Backend().VolumeDirectory(p.server); }

bool IsInside(std::string_view file, std::string_view folder) {
    return file.size() > folder.size() && file[folder.size()] == '/' &&
           SameNameIgnoringCase(file.substr(0, folder.size()), folder);
}

// A parsed path plus what the server's own files make of it.
struct Node : SharePath {
    std::string serverFile;         // set when the path names a server file
    bool holdsServerFiles = false;  // a folder that server files lie in
};

// Clients written for case-blind networks ask for "HOME\JOE" and "home\joe"
// alike: each part that is not there as written takes the spelling of an
// entry that differs only in case. Parts with no such entry stay as written.
std::string MatchCase(int folder, const std::string& relative) {
    std::string matched;
    std::size_t pos = 0;
    bool exists = true;
    while (pos <= relative.size()) {
        std::size_t next = relative.find('/', pos);
        if (next == std::string::npos) next = relative.size();
        std::string part = relative.substr(pos, next - pos);
        pos = next + 1;
        std::string candidate = matched.empty() ? part : matched + "/" + part;
        struct stat st;
        if (exists && ::fstatat(folder, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            exists = false;
            int fd = ::openat(folder, matched.empty() ? "." : matched.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr) {
                while (dirent* e = ::readdir(d)) {
                    if (SameNameIgnoringCase(e->d_name, part)) {
                        candidate = matched.empty() ? std::string(e->d_name) : matched + "/" + e->d_name;
                        exists = true;
                        break;
                    }
                }
                ::closedir(d);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
        matched = candidate;
    }
    return matched;
}

bool IsAdmin(const SharePath& p) { return p.node == ShareNode::AdminShare || p.node == ShareNode::AdminEntry; }

Node Resolve(const char* path) {
    Node n{Parse(path)};
    const bool admin = IsAdmin(n);
    if (n.node != ShareNode::VolumeEntry && !admin) return n;
    // Listing the server files first also creates the folders they lie in.
    std::vector<std::string> files = Backend().ServerFiles(n.server);
    if (int folder = Folder(n); !admin && folder >= 0) n.relative = MatchCase(folder, n.relative);
    for (const auto& f : files) {
        if (OnAdminShare(f) != admin) continue;
        if (SameNameIgnoringCase(f, n.relative)) n.serverFile = f;
        else if (IsInside(f, n.relative)) n.holdsServerFiles = true;
    }
    return n;
}

// Names of the server files lying directly in `folder` of SYS ("." for its
// top) or, with `admin`, of the ADMIN share.
std::vector<std::string> ServerFilesIn(const std::string& server, const std::string& folder, bool admin) {
    std::vector<std::string> names;
    for (const auto& f : Backend().ServerFiles(server)) {
        if (OnAdminShare(f) != admin) continue;
        if (folder == ".") {
            if (f.find('/') == std::string::npos) names.push_back(f);
        } else if (IsInside(f, folder) && f.find('/', folder.size() + 1) == std::string::npos) {
            names.push_back(f.substr(folder.size() + 1));
        }
    }
    return names;
}


void FillSynthetic(struct stat* st, mode_t mode, off_t size) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = mode;
    st->st_nlink = S_ISDIR(mode) ? 2 : 1;
    st->st_size = size;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    st->st_atime = st->st_mtime = st->st_ctime = kStartTime;
}

int Errno(int rc) { return rc < 0 ? -errno : 0; }

int OpGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    Node p = Resolve(path);
    switch (p.node) {
    case ShareNode::Root:
    case ShareNode::ServerFolder:
        FillSynthetic(st, S_IFDIR | 0755, 0);
        return 0;
    case ShareNode::ProtocolFile:
        FillSynthetic(st, S_IFREG | 0666, static_cast<off_t>(kProtocolFileSize));
        return 0;
    case ShareNode::Volume:
    case ShareNode::VolumeEntry: {
        if (!p.serverFile.empty()) {
            auto content = Backend().ServerFileContent(p.server, p.serverFile);
            if (!content) return -ENOENT;
            FillSynthetic(st, S_IFREG | 0444, static_cast<off_t>(content->size()));
            return 0;
        }
        if (OpenFile* h = Handle(fi); h && h->fd >= 0) return Errno(::fstat(h->fd, st));
        int dir = Folder(p);
        if (dir < 0) return dir;
        return Errno(::fstatat(dir, p.relative.c_str(), st, AT_SYMLINK_NOFOLLOW));
    }
    case ShareNode::AdminShare:
    case ShareNode::AdminEntry: {
        if (!p.serverFile.empty()) {
            auto content = Backend().ServerFileContent(p.server, p.serverFile);
            if (!content) return -ENOENT;
            FillSynthetic(st, S_IFREG | 0444, static_cast<off_t>(content->size()));
            return 0;
        }
        if (p.node == ShareNode::AdminEntry && !p.holdsServerFiles) return -ENOENT;
        FillSynthetic(st, S_IFDIR | 0555, 0);
        return 0;
    }
    case ShareNode::Missing:
        break;
    }
    return -ENOENT;
}

int OpReaddir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info*, fuse_readdir_flags) {
    Node p = Resolve(path);
    filler(buf, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    filler(buf, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    if (p.node == ShareNode::Root) {
        for (const auto& name : Backend().ServerNames()) filler(buf, name.c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
        return 0;
    }
    if (p.node == ShareNode::ServerFolder) {
        filler(buf, kSystemVolume, nullptr, 0, FUSE_FILL_DIR_PLUS);
        filler(buf, kAdminShare, nullptr, 0, FUSE_FILL_DIR_PLUS);
        return 0;
    }
    if (IsAdmin(p)) {
        if (!p.serverFile.empty()) return -ENOTDIR;
        if (p.node == ShareNode::AdminEntry && !p.holdsServerFiles) return -ENOENT;
        for (const auto& name : ServerFilesIn(p.server, p.relative, true))
            filler(buf, name.c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
        return 0;
    }
    if (p.node != ShareNode::Volume && p.node != ShareNode::VolumeEntry) return p.node == ShareNode::Missing ? -ENOENT : -ENOTDIR;

    int dir = Folder(p);
    if (dir < 0) return dir;
    int fd = ::openat(dir, p.relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    // The server's files hide real ones of the same name.
    std::vector<std::string> overlay = ServerFilesIn(p.server, p.relative, false);
    if (p.node == ShareNode::Volume) overlay.push_back(kProtocolFile);
    for (const auto& name : overlay) filler(buf, name.c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool hidden = false;
        for (const auto& o : overlay) hidden = hidden || SameNameIgnoringCase(o, name);
        if (!hidden) filler(buf, e->d_name, nullptr, 0, FUSE_FILL_DIR_PLUS);
    }
    ::closedir(d);
    return 0;
}

// Error for changing a node that is not a real file or folder.
int Fixed(const SharePath& p) { return p.node == ShareNode::Missing ? -ENOENT : -EACCES; }

int OpMkdir(const char* path, mode_t mode) {
    Node p = Resolve(path);
    // Servers and volumes come from the scenario, not from clients.
    if (p.node == ShareNode::Missing || IsAdmin(p)) return -EACCES;
    if (p.node != ShareNode::VolumeEntry || !p.serverFile.empty()) return -EEXIST;
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::mkdirat(dir, p.relative.c_str(), mode));
}

// True for the nodes a client may change: real files and folders that hold no server file.
bool Changeable(const Node& p) {
    return p.node == ShareNode::VolumeEntry && p.serverFile.empty() && !p.holdsServerFiles;
}

int OpUnlink(const char* path) {
    Node p = Resolve(path);
    if (!Changeable(p)) return Fixed(p);
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::unlinkat(dir, p.relative.c_str(), 0));
}

int OpRmdir(const char* path) {
    Node p = Resolve(path);
    if (!Changeable(p)) return Fixed(p);
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::unlinkat(dir, p.relative.c_str(), AT_REMOVEDIR));
}

int OpRename(const char* from, const char* to, unsigned int flags) {
    Node a = Resolve(from), b = Resolve(to);
    if (!Changeable(a)) return Fixed(a);
    if (!Changeable(b)) return Fixed(b);
    if (a.server != b.server) return -EXDEV;
    int dir = Folder(a);
    if (dir < 0) return dir;
    return Errno(::renameat2(dir, a.relative.c_str(), dir, b.relative.c_str(), flags));
}

int OpTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (OpenFile* h = Handle(fi); h && h->fd >= 0) return Errno(::ftruncate(h->fd, size));
    Node p = Resolve(path);
    if (p.node == ShareNode::ProtocolFile) return 0;  // an open that truncates leaves the server alone
    if (!Changeable(p)) return Fixed(p);
    int dir = Folder(p);
    if (dir < 0) return dir;
    int fd = ::openat(dir, p.relative.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    int rc = Errno(::ftruncate(fd, size));
    ::close(fd);
    return rc;
}

int OpUtimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    if (OpenFile* h = Handle(fi); h && h->fd >= 0) return Errno(::futimens(h->fd, tv));
    Node p = Resolve(path);
    if (p.node == ShareNode::ProtocolFile || !p.serverFile.empty()) return 0;
    if (p.node != ShareNode::Volume && p.node != ShareNode::VolumeEntry) return Fixed(p);
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::utimensat(dir, p.relative.c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int OpChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (OpenFile* h = Handle(fi); h && h->fd >= 0) return Errno(::fchmod(h->fd, mode));
    Node p = Resolve(path);
    if (!Changeable(p)) return Fixed(p);
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::fchmodat(dir, p.relative.c_str(), mode, 0));
}

// Opens the node for `fi`; `create` with the mode when the caller asked for O_CREAT.
int OpenNode(const char* path, fuse_file_info* fi, const mode_t* create) {
    Node p = Resolve(path);
    auto handle = std::make_unique<OpenFile>();
    handle->node = p.node;
    handle->server = p.server;
    switch (p.node) {
    case ShareNode::ProtocolFile:
        // Every read and write must reach the server, none may be answered from a cache.
        fi->direct_io = 1;
        fi->keep_cache = 0;
        fi->nonseekable = 0;
        break;
    case ShareNode::AdminShare:
    case ShareNode::AdminEntry:
        if (create != nullptr || (fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
        if (p.serverFile.empty()) return p.holdsServerFiles || p.node == ShareNode::AdminShare ? -EISDIR : -ENOENT;
        handle->serverFile = p.serverFile;
        fi->direct_io = 1;
        break;
    case ShareNode::VolumeEntry: {
        if (!p.serverFile.empty()) {
            if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
            handle->serverFile = p.serverFile;
            fi->direct_io = 1;  // its size changes under the client's feet
            break;
        }
        int dir = Folder(p);
        if (dir < 0) return dir;
        int flags = (fi->flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC;
        int fd = create ? ::openat(dir, p.relative.c_str(), flags | O_CREAT, *create)
                        : ::openat(dir, p.relative.c_str(), flags);
        if (fd < 0) return -errno;
        handle->fd = fd;
        break;
    }
    case ShareNode::Missing:
        return -ENOENT;
    default:
        return -EISDIR;
    }
    handle->front = &Front();
    {
        std::lock_guard lock(openFilesMutex);
        openFiles.insert(handle.get());
    }
    fi->fh = reinterpret_cast<std::uint64_t>(handle.release());
    return 0;
}

int OpOpen(const char* path, fuse_file_info* fi) { return OpenNode(path, fi, nullptr); }
int OpCreate(const char* path, mode_t mode, fuse_file_info* fi) { return OpenNode(path, fi, &mode); }

int OpRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    OpenFile* h = Handle(fi);
    if (!h || offset < 0) return -EBADF;
    switch (h->node) {
    case ShareNode::ProtocolFile: {
        std::int64_t n = Backend().ReadProtocol(h->server, fuse_get_context()->pid, static_cast<std::uint64_t>(offset),
                                                std::span(reinterpret_cast<std::uint8_t*>(buf), size));
        return static_cast<int>(n);
    }
    default: {
        if (!h->serverFile.empty()) {
            auto content = Backend().ServerFileContent(h->server, h->serverFile);
            if (!content) return -ENOENT;
            if (static_cast<std::uint64_t>(offset) >= content->size()) return 0;
            size_t n = std::min(size, content->size() - static_cast<size_t>(offset));
            std::memcpy(buf, content->data() + offset, n);
            return static_cast<int>(n);
        }
        ssize_t n = ::pread(h->fd, buf, size, offset);
        return n < 0 ? -errno : static_cast<int>(n);
    }
    }
}

int OpWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    OpenFile* h = Handle(fi);
    if (!h || offset < 0) return -EBADF;
    if (h->node == ShareNode::ProtocolFile) {
        std::int64_t n = Backend().WriteProtocol(h->server, fuse_get_context()->pid, static_cast<std::uint64_t>(offset),
                                                 std::span(reinterpret_cast<const std::uint8_t*>(buf), size));
        return static_cast<int>(n);
    }
    if (h->fd < 0) return -EACCES;
    ssize_t n = ::pwrite(h->fd, buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int OpFsync(const char*, int dataOnly, fuse_file_info* fi) {
    OpenFile* h = Handle(fi);
    if (!h || h->fd < 0) return 0;  // the protocol file has nothing buffered
    return Errno(dataOnly ? ::fdatasync(h->fd) : ::fsync(h->fd));
}

int OpRelease(const char*, fuse_file_info* fi) {
    Forget(Handle(fi));
    return 0;
}

int OpStatfs(const char* path, struct statvfs* st) {
    SharePath p = Parse(path);
    if (p.node == ShareNode::Root || p.node == ShareNode::Missing) {
        std::memset(st, 0, sizeof *st);
        st->f_bsize = st->f_frsize = 4096;
        st->f_namemax = 255;
        return 0;
    }
    int dir = Folder(p);
    return dir < 0 ? dir : Errno(::fstatvfs(dir, st));
}

void* OpInit(fuse_conn_info*, fuse_config* cfg) {
    // No attribute or name caching: a server that vanishes must vanish at once.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 0;
    return fuse_get_context()->private_data;
}

fuse_operations MakeOperations() {
    fuse_operations ops{};
    ops.init = OpInit;
    ops.getattr = OpGetattr;
    ops.readdir = OpReaddir;
    ops.mkdir = OpMkdir;
    ops.unlink = OpUnlink;
    ops.rmdir = OpRmdir;
    ops.rename = OpRename;
    ops.truncate = OpTruncate;
    ops.utimens = OpUtimens;
    ops.chmod = OpChmod;
    ops.open = OpOpen;
    ops.create = OpCreate;
    ops.read = OpRead;
    ops.write = OpWrite;
    ops.fsync = OpFsync;
    ops.release = OpRelease;
    ops.statfs = OpStatfs;
    return ops;
}

const fuse_operations kOperations = MakeOperations();
std::atomic<unsigned> pokeCounter{0};

}  // namespace

FuseFront::FuseFront(ShareBackend& backend) : backend_(backend) {}

FuseFront::~FuseFront() { Unmount(); }

void FuseFront::Mount(const std::filesystem::path& mountPoint) {
    if (fuse_) throw RaisedError(EBUSY, "FUSE front", "already mounted at " + mountPoint_.string());
    // Run by root, the shares are open to every local user; the kernel then
    // checks their rights against the modes shown, as on any other mount.
    std::string options = "fsname=nimbrel-server,subtype=nimbrel,default_permissions";
    if (::geteuid() == 0) options += ",allow_other";
    const char* argv[] = {"nimbrel-server", "-o", options.c_str()};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    struct fuse* f = fuse_new(&args, &kOperations, sizeof kOperations, this);
    // fuse_new may have copied the arguments into storage of its own.
    fuse_opt_free_args(&args);
    if (!f) throw RaisedError(EINVAL, "FUSE front", "cannot create the FUSE session");
    if (fuse_mount(f, mountPoint.c_str()) != 0) {
        fuse_destroy(f);
        throw RaisedError(EIO, "FUSE front", "cannot mount " + mountPoint.string() + " (is /dev/fuse usable?)");
    }
    fuse_ = f;
    mountPoint_ = mountPoint;
    loop_ = std::thread([f] {
        fuse_loop_config* cfg = fuse_loop_cfg_create();
        fuse_loop_cfg_set_clone_fd(cfg, 0);
        // Room for the waits of slow servers (see the daemon's delay gate) beside everyone else.
        fuse_loop_cfg_set_max_threads(cfg, kMaxWorkerThreads);
        fuse_loop_mt(f, cfg);
        fuse_loop_cfg_destroy(cfg);
    });
}

void FuseFront::Unmount() {
    if (!fuse_) return;
    // The workers look at the exit flag only when a request wakes them. The
    // waking request (a name nobody has, so no cache answers it) is dropped
    // unanswered; closing the device at the unmount ends it, hence its own thread.
    fuse_exit(fuse_);
    std::string poke = (mountPoint_ / (".nimbrel-stop-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(pokeCounter++))).string();
    std::thread waker([poke] {
        struct stat st;
        ::stat(poke.c_str(), &st);
    });
    if (loop_.joinable()) loop_.join();
    fuse_unmount(fuse_);
    fuse_destroy(fuse_);
    fuse_ = nullptr;
    waker.join();
    std::vector<OpenFile*> left;
    {
        std::lock_guard lock(openFilesMutex);
        for (OpenFile* h : openFiles)
            if (h->front == this) left.push_back(h);
    }
    for (OpenFile* h : left) Forget(h);
}

}  // namespace nimbrel::sim
