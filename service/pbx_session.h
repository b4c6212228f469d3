#pragma once

#include "shared/call_log_entries.h"
#include "shared/kelm_zeb_object.h"

#include <vector>

namespace kelm {

// What the scheduler asks of the session client; tests stand in for the PBX here.
class PbxSession {
public:
    virtual ~PbxSession() = default;
    virtual int ZebLogin() = 0;
    // As CKelmZebObject::ZebGetCalllog: for a result from 1 to 200 callLog holds the decoded
    // calls, newest first, and belongs to the caller.
    virtual int ZebGetCalllog(std::vector<CallLogEntry>& callLog) = 0;
    virtual void ZebLogout() = 0;
};

// The real session client.
class ZebSession final : public PbxSession {
public:
    explicit ZebSession(CKelmZebObject& zeb) : zeb_(zeb) {}
    int ZebLogin() override { return zeb_.ZebLogin(); }
    int ZebGetCalllog(std::vector<CallLogEntry>& callLog) override { return zeb_.ZebGetCalllog(callLog); }
    void ZebLogout() override { zeb_.ZebLogout(); }

private:
    CKelmZebObject& zeb_;
};

} // namespace kelm
