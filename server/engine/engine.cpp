// First stub: compiles against the contract; the requests follow.
#include "server/engine/engine.h"

#include <cerrno>

namespace nimbrel::sim {

struct ServerEngine::State {
    ServerSpec spec;
};

ServerEngine::ServerEngine(ServerSpec spec, const Clock& clock)
    : clock_(clock), state_(std::make_unique<State>(State{std::move(spec)})) {}
ServerEngine::~ServerEngine() = default;

std::int64_t ServerEngine::Write(std::uint32_t, std::uint64_t, std::span<const std::uint8_t> data) {
    return static_cast<std::int64_t>(data.size());
}
std::int64_t ServerEngine::Read(std::uint32_t, std::uint64_t, std::span<std::uint8_t>) { return -EINVAL; }
std::uint32_t ServerEngine::OpenSession(const std::string&, const std::string&, int) { return 0; }
void ServerEngine::CloseSession(std::uint32_t) {}
std::vector<Session> ServerEngine::Sessions() const { return {}; }
std::optional<Session> ServerEngine::FindSession(std::uint32_t) const { return std::nullopt; }
std::vector<std::string> ServerEngine::Messages(std::uint32_t) const { return {}; }
bool ServerEngine::CheckPassword(const std::string&, const std::string&) const { return false; }
bool ServerEngine::UserExists(const std::string&) const { return false; }
std::vector<std::string> ServerEngine::UserNames() const { return {}; }
std::string ServerEngine::Name() const { return state_->spec.name; }
std::string ServerEngine::NetWareName() const { return state_->spec.netWareName; }
std::string ServerEngine::MicrosoftName() const { return state_->spec.microsoftName; }
std::string ServerEngine::Domain() const { return state_->spec.domain; }
std::uint16_t ServerEngine::Protocols() const { return state_->spec.protocols; }
bool ServerEngine::ServesNetWare() const { return state_->spec.protocols & kProtocolBitNetWare; }
bool ServerEngine::ServesMicrosoft() const { return state_->spec.protocols & kProtocolBitMicrosoft; }
std::uint16_t ServerEngine::Version() const { return state_->spec.version; }
std::string ServerEngine::VersionText() const { return {}; }
std::string ServerEngine::Comment() const { return {}; }
IpSettings ServerEngine::Ip() const { return state_->spec.ip; }
IpSettings ServerEngine::PendingIp() const { return state_->spec.ip; }
void ServerEngine::SetPendingIp(const IpSettings&) {}
std::array<std::uint8_t, 6> ServerEngine::Ethernet() const { return state_->spec.ethernet; }
int ServerEngine::DatagramVersion() const { return state_->spec.datagramVersion; }
void ServerEngine::Reboot() {}
bool ServerEngine::Rebooting() const { return false; }
std::int64_t ServerEngine::RebootCount() const { return 0; }
void ServerEngine::Tick() {}
Faults ServerEngine::GetFaults() const { return {}; }
void ServerEngine::SetFaults(const Faults&) {}
std::string ServerEngine::ScreensText() const { return state_->spec.screensText; }
std::vector<std::string> ServerEngine::SysDirectories() const { return state_->spec.directories; }
std::vector<ShareFile> ServerEngine::ShareFiles() const { return {}; }
std::optional<std::string> ServerEngine::ShareFileContent(const std::string&) const { return std::nullopt; }
std::vector<Volume> ServerEngine::Volumes() const { return state_->spec.volumes; }
std::optional<Volume> ServerEngine::FindVolume(std::uint16_t) const { return std::nullopt; }
std::vector<Jukebox> ServerEngine::Jukeboxes() const { return state_->spec.jukeboxes; }
std::uint32_t ServerEngine::EventCounter() const { return 0; }
std::uint32_t ServerEngine::LastError() const { return 0; }

}  // namespace nimbrel::sim
