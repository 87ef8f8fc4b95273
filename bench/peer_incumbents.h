// The incumbents of a peer built on Cbc's tree search (Cbc itself, and
// Bonmin's branch and bound, which runs in a CbcModel): each new solution
// the model announces, with the seconds since the handler was made, the
// objective the model keeps and its node count. The handler is copied into
// the models the peer's driver makes; the copies share one record.
#pragma once

#if VORANO_PEER_CBC || VORANO_PEER_BONMIN
#include <coin/CbcEventHandler.hpp>
#include <coin/CbcModel.hpp>

#include <chrono>
#include <memory>
#include <vector>

namespace peer {

struct PeerIncumbent {
    double seconds = 0.0;
    double objective = 0.0;  // as the model keeps it: its own sense (Bonmin: minimising)
    int nodes = 0;
    bool heuristic = false;  // announced as a heuristic's solution
};

class IncumbentEvents : public CbcEventHandler {
public:
    IncumbentEvents()
        : record_(std::make_shared<std::vector<PeerIncumbent>>()), start_(std::chrono::steady_clock::now())
    {
    }
    CbcEventHandler *clone() const override { return new IncumbentEvents(*this); }
    CbcAction event(CbcEvent e) override
    {
        if ((e == solution || e == heuristicSolution) && model_ != nullptr)
            record_->push_back({std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(),
                                model_->getObjValue(), model_->getNodeCount(), e == heuristicSolution});
        return noAction;
    }
    const std::vector<PeerIncumbent> &incumbents() const { return *record_; }

private:
    std::shared_ptr<std::vector<PeerIncumbent>> record_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace peer
#endif
