/*
 * Frees a node's instance copy and builds ids recursively up the father chain, giving "A_B" for
 * decision B below A, without a "root" prefix.
 */
#include "bnb/node.h"

#include "vorano.h"

namespace vorano {

NodeNLPBB::~NodeNLPBB()
{
    if (root_instance != nullptr) VR_free(&root_instance);
}

double NodeNLPBB::get_priority() const { return 0.0; }

std::string NodeNLPBB::get_string_id() const
{
    if (!father) return "root";
    const std::string decision = branching_decision ? branching_decision->to_string() : std::string();
    if (!father->father) return decision;
    return father->get_string_id() + "_" + decision;
}

}  // namespace vorano
