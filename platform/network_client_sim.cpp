// The network client of the simulator: every call is one exchange with
// nimbrel-server's provider socket. A provider that is gone or silent gives
// 1222 (no network) and an extended error naming the socket; an answer of
// 1208 brings the provider's own extended error.
#include <unistd.h>

#include <cstring>
#include <map>

#include "common/codepage.h"
#include "platform/enum_reply.h"
#include "platform/network_client.h"
#include "platform/nwcalls_proto.h"
#include "platform/provider_client.h"

namespace nimbrel::platform {

namespace {

using namespace nimbrel::nwproto;

// Turns a record's text out of the wire code page before it goes into a request. The length is
// passed along, so an empty text is an empty range.
std::string FromAnsi(const std::string& ansi) {
    return FromWireBytes({reinterpret_cast<const std::uint8_t*>(ansi.data()), ansi.size()});
}

class SimClient : public NetworkClient {
public:
    explicit SimClient(const NetworkConfiguration& c) : socket_(c.providerSocket), timeoutMs_(c.providerTimeoutMs) {}

    std::uint32_t AddConnection(const std::string& remote, const std::string& user,
                                const std::string& password) override {
        // Requests carry the process id next to the call's number. The fields must then follow in
        // the order the provider reads them: remote, user, password.
        Writer w = Request(kAddConnection, ::getpid());
        w.Text(remote).Text(user).Text(password);
        return AnswerOnly(w);
    }

    std::uint32_t CancelConnection(const std::string& remote, bool, bool force) override {
        Writer w = Request(kCancelConnection, ::getpid());
        w.Text(remote).U32(force ? 1 : 0);
        return AnswerOnly(w);
    }

    std::uint32_t GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                std::size_t& needed) override {
        Writer w = Request(kGetConnection, ::getpid());
        w.Text(local);
        std::string text;
        std::uint32_t answer = AnswerAndText(w, text);
        if (answer != kNetOk) return answer;
        if (text.size() + 1 > capacity) {
            // Only this path sets needed: "\\SRV\DATA" has 10 characters, so a capacity of 10
            // gives 234 and needed 11. The caller's remote stays untouched.
            needed = text.size() + 1;
            return kNetMoreData;
        }
        remote = text;
        return kNetOk;
    }

    std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) override {
        Writer w = Request(kGetUser, ::getpid());
        w.Text(name);
        std::string text;
        std::uint32_t answer = AnswerAndText(w, text);
        if (answer != kNetOk) return answer;
        if (text.size() + 1 > capacity) return kNetMoreData;
        user = text;
        return kNetOk;
    }

    std::uint32_t OpenEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage, const NetResource* parent,
                           EnumHandle& handle) override {
        Writer w = Request(kEnumResources, ::getpid());
        // The last number tells the provider whether a parent record follows; without a parent the
        // request ends here.
        w.U32(scope).U32(type).U32(usage).U32(parent ? 1 : 0);
        if (parent) {
            w.Entry(Resource{parent->scope, parent->type, parent->displayType, parent->usage, FromAnsi(parent->localName),
                             FromAnsi(parent->remoteName), FromAnsi(parent->comment), FromAnsi(parent->provider)});
        }
        Bytes reply;
        // The whole list is fetched in this one exchange and kept under the handle. EnumResource
        // then hands it out in portions without asking the provider again.
        if (std::uint32_t failed = Exchange(w, reply); failed != kNetOk) return failed;
        std::uint32_t answer = 0;
        std::vector<NetResource> entries;
        // A reply that cannot be decoded is reported as an extended error. The handle is set only
        // after both checks, so a failed open leaves the caller's value alone and adds nothing to
        // enums_.
        if (!DecodeEnumerationReply(reply, answer, entries)) return Broken();
        if (answer != kNetOk) return Extended(answer);
        handle = nextHandle_++;
        enums_[handle] = Enumeration{std::move(entries), 0};
        return kNetOk;
    }

    std::uint32_t EnumResource(EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                               std::vector<NetResource>& entries) override {
        auto it = enums_.find(handle);
        if (it == enums_.end()) return kNetInvalidHandle;
        // TakeResources moves the stored position on, so the next call continues where this one
        // stopped.
        return TakeResources(it->second.entries, it->second.next, count, bufferSize, entries);
    }

    std::uint32_t CloseEnum(EnumHandle handle) override { return enums_.erase(handle) ? kNetOk : kNetInvalidHandle; }

    std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) override {
        // Code 0 marks that no error is held. Reading does not clear the error: asking twice gives
        // the same answer until another failure replaces it.
        if (lastErrorCode_ == 0) return kNetNotConnected;
        code = lastErrorCode_;
        description = lastError_;
        provider = lastProvider_;
        return kNetOk;
    }

private:
    struct Enumeration {
        std::vector<NetResource> entries;
        // Index of the first record not yet handed out.
        std::size_t next = 0;
    };

    // The one way a call's own request goes out. ProviderExchange gives 0 or an errno value, which
    // strerror puts into the description; callers pass a non-zero answer straight on and do not
    // look at the reply.
    std::uint32_t Exchange(const Writer& w, Bytes& reply) {
        int e = ProviderExchange(socket_, w.Data(), reply, timeoutMs_);
        if (e == 0) return kNetOk;
        SetLastError(kNetNoNetwork, "The network provider " + socket_ + " is not answering: " + std::strerror(e),
                     kSimulatorProviderName);
        return kNetNoNetwork;
    }

    // The code kept for GetLastError is 87, while the call itself answers 1208, so that the caller
    // knows to ask for the description.
    std::uint32_t Broken() {
        SetLastError(kNetBadRequest, "The network provider " + socket_ + " sent a reply that cannot be read.",
                     kSimulatorProviderName);
        return kNetExtendedError;
    }

    void SetLastError(std::uint32_t code, std::string description, std::string provider) {
        lastErrorCode_ = code;
        lastError_ = std::move(description);
        lastProvider_ = std::move(provider);
    }

    // After 1208 the provider holds the description; without it, no extended
    // error at all rather than an older one.
    std::uint32_t Extended(std::uint32_t answer) {
        // Answers other than 1208 explain themselves: they pass through without a second exchange
        // and leave the held error as it is.
        if (answer != kNetExtendedError) return answer;
        lastErrorCode_ = 0;
        Bytes reply;
        // This calls ProviderExchange directly instead of Exchange: a failure here must not
        // replace the provider's answer of 1208 with 1222.
        if (ProviderExchange(socket_, Request(kGetLastError, ::getpid()).Data(), reply, timeoutMs_) != 0) return answer;
        Reader r(reply);
        // The two reads happen in the written order because each declarator is complete before the
        // next begins; as arguments of one call their order would be open.
        std::uint32_t found = r.U32(), code = r.U32();
        std::string description = r.Text(), provider = r.Text();
        // The error is taken over only when the reply ends after its four fields, the query itself
        // succeeded and the code is not 0, since 0 would read as no error.
        if (r.AtEnd() && found == kNetOk && code != 0) SetLastError(code, description, provider);
        return answer;
    }

    std::uint32_t AnswerOnly(const Writer& w) {
        Bytes reply;
        if (std::uint32_t failed = Exchange(w, reply); failed != kNetOk) return failed;
        Reader r(reply);
        std::uint32_t answer = r.U32();
        // A reply with anything behind the answer counts as broken, even when the answer itself
        // was 0.
        return r.AtEnd() ? Extended(answer) : Broken();
    }

    std::uint32_t AnswerAndText(const Writer& w, std::string& text) {
        Bytes reply;
        if (std::uint32_t failed = Exchange(w, reply); failed != kNetOk) return failed;
        Reader r(reply);
        std::uint32_t answer = r.U32();
        // A bare answer is enough when the call failed.
        if (r.AtEnd() && answer != kNetOk) return Extended(answer);
        text = r.Text();
        return r.AtEnd() ? Extended(answer) : Broken();
    }

    std::string socket_;
    int timeoutMs_;
    std::map<EnumHandle, Enumeration> enums_;
    // Handles count up from 1, so 0 is not the first handle given out.
    EnumHandle nextHandle_ = 1;
    std::uint32_t lastErrorCode_ = 0;
    std::string lastError_;
    std::string lastProvider_;
};

}  // namespace

std::unique_ptr<NetworkClient> MakeSimNetworkClient(const NetworkConfiguration& configuration) {
    return std::make_unique<SimClient>(configuration);
}

}  // namespace nimbrel::platform
