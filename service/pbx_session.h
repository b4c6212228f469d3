#pragma once

#include "shared/kelm_zeb_object.h"

namespace kelm {

// What the scheduler asks of the session client; tests stand in for the PBX here.
class PbxSession {
public:
    virtual ~PbxSession() = default;
    virtual int ZebLogin() = 0;
    // As CKelmZebObject::ZebGetCalllog: for a result from 1 to 200 the answer stays in
    // callLogResult until ReleaseMessageStorage.
    virtual int ZebGetCalllog(kelm2__LocalCallLogResult*& callLogResult) = 0;
    virtual void ZebLogout() = 0;
    virtual void ReleaseMessageStorage() = 0;
};

// The real session client.
class ZebSession final : public PbxSession {
public:
    explicit ZebSession(CKelmZebObject& zeb) : zeb_(zeb) {}
    int ZebLogin() override { return zeb_.ZebLogin(); }
    int ZebGetCalllog(kelm2__LocalCallLogResult*& callLogResult) override { return zeb_.ZebGetCalllog(callLogResult); }
    void ZebLogout() override { zeb_.ZebLogout(); }
    void ReleaseMessageStorage() override { zeb_.ReleaseMessageStorage(); }

private:
    CKelmZebObject& zeb_;
};

} // namespace kelm
