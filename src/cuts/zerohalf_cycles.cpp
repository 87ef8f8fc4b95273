// Basic separation of the {0,1/2} separator: a graph whose edges are rows
// (and bounds) with at most two odd columns left after weakening, weighted
// by their slack, and its shortest odd cycles. An odd cycle of weight
// below 1 combines rows whose sum, weakened and halved, is a candidate cut.
//
// Odd cycles are found in the double cover of the graph: every node has an
// even and an odd copy, an even edge joins copies of equal parity and an
// odd edge copies of different parity, so a shortest path from the even to
// the odd copy of a node is a shortest odd closed walk through it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <queue>
#include <unordered_map>

#include "cuts/zerohalf_internal.h"

namespace {

constexpr int64_t kLengthScale = 10000;   // edge weight to integer arc length
constexpr int64_t kCancelled = 10000;     // arc length of a searched node
constexpr int64_t kUnreached = 1073741823;
constexpr double kCycleLimit = 1.0001;
constexpr double kExpectedTol = 1e-4;
constexpr int kAbsentBound = 1000000000;

struct Edge {
    int a, b;  // separation nodes, a < b
    double weight;
    int16_t parity;
    int row;  // -1 for a bound
};

class SeparationGraph {
public:
    SeparationGraph(const ZhParity &p, const ZhIlp &ilp) : node_of_(static_cast<size_t>(ilp.n) + 1, -1)
    {
        for (int j = 0; j < ilp.n; ++j)
            if (p.col_to_delete.p[j] == 0) node_of_[static_cast<size_t>(j)] = nodes_++;
        node_of_[static_cast<size_t>(ilp.n)] = nodes_++;  // the special node
    }
    int nodes() const { return nodes_; }
    int node_of(int j) const { return node_of_[static_cast<size_t>(j)]; }
    int special() const { return nodes_ - 1; }
    const std::vector<Edge> &edges() const { return edges_; }

    // At most one edge per node pair and parity: the lighter one stays.
    void insert(int u, int v, int16_t parity, double weight, int row)
    {
        if (u > v) std::swap(u, v);
        const auto [it, inserted] = index_.try_emplace(key(u, v, parity), static_cast<int>(edges_.size()));
        if (inserted) {
            edges_.push_back(Edge{u, v, weight, parity, row});
            return;
        }
        Edge &e = edges_[static_cast<size_t>(it->second)];
        if (e.weight > weight) {
            e.weight = weight;
            e.row = row;
        }
    }
    int find(int u, int v, int16_t parity) const
    {
        if (u > v) std::swap(u, v);
        const auto it = index_.find(key(u, v, parity));
        return it == index_.end() ? -1 : it->second;
    }

private:
    int64_t key(int u, int v, int16_t parity) const
    {
        return (static_cast<int64_t>(u) * nodes_ + v) * 2 + parity;
    }
    int nodes_ = 0;
    std::vector<int> node_of_;
    std::vector<Edge> edges_;
    std::unordered_map<int64_t, int> index_;
};

// The double cover in compressed rows: node 2k the even copy and 2k + 1
// the odd copy of separation node k. Each node's arcs by increasing
// neighbour, the even edge's arc before the odd edge's.
struct AuxGraph {
    int nodes = 0;
    std::vector<int> first;  // nodes + 1
    std::vector<int> head;
    std::vector<int64_t> length;
};

AuxGraph define_aux_graph(const SeparationGraph &g)
{
    const int N = g.nodes();
    std::vector<std::vector<std::pair<int, int>>> adjacent(static_cast<size_t>(N));  // (neighbour, edge)
    const std::vector<Edge> &edges = g.edges();
    for (int e = 0; e < static_cast<int>(edges.size()); ++e) {
        adjacent[static_cast<size_t>(edges[e].a)].emplace_back(edges[e].b, e);
        adjacent[static_cast<size_t>(edges[e].b)].emplace_back(edges[e].a, e);
    }
    AuxGraph aux;
    aux.nodes = 2 * N;
    aux.first.assign(static_cast<size_t>(2 * N) + 1, 0);
    for (int k = 0; k < N; ++k) {
        auto &list = adjacent[static_cast<size_t>(k)];
        std::sort(list.begin(), list.end(), [&](const auto &x, const auto &y) {
            if (x.first != y.first) return x.first < y.first;
            return edges[static_cast<size_t>(x.second)].parity < edges[static_cast<size_t>(y.second)].parity;
        });
        for (int copy = 0; copy < 2; ++copy) {
            aux.first[static_cast<size_t>(2 * k + copy)] = static_cast<int>(aux.head.size());
            for (const auto &[l, e] : list) {
                const Edge &edge = edges[static_cast<size_t>(e)];
                aux.head.push_back(2 * l + (copy ^ edge.parity));
                aux.length.push_back(static_cast<int64_t>(edge.weight * kLengthScale));
            }
        }
    }
    aux.first[static_cast<size_t>(2 * N)] = static_cast<int>(aux.head.size());
    return aux;
}

// Shortest paths from source on non-negative integer lengths. Nodes of
// equal distance are scanned in the order they reached it; a distance and
// predecessor change only on a strictly shorter path.
void dikbd(const AuxGraph &aux, int source, std::vector<int64_t> *dist, std::vector<int> *pred)
{
    dist->assign(static_cast<size_t>(aux.nodes), kUnreached);
    pred->assign(static_cast<size_t>(aux.nodes), -1);
    std::vector<int64_t> stamp(static_cast<size_t>(aux.nodes), -1);
    using Entry = std::tuple<int64_t, int64_t, int>;  // distance, arrival, node
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    int64_t arrivals = 0;
    (*dist)[static_cast<size_t>(source)] = 0;
    (*pred)[static_cast<size_t>(source)] = source;
    stamp[static_cast<size_t>(source)] = arrivals;
    queue.emplace(0, arrivals++, source);
    while (!queue.empty()) {
        const auto [d, seq, u] = queue.top();
        queue.pop();
        if (stamp[static_cast<size_t>(u)] != seq) continue;
        stamp[static_cast<size_t>(u)] = -2;  // scanned
        for (int a = aux.first[static_cast<size_t>(u)]; a < aux.first[static_cast<size_t>(u) + 1]; ++a) {
            const int v = aux.head[static_cast<size_t>(a)];
            const int64_t nd = d + aux.length[static_cast<size_t>(a)];
            if (nd >= (*dist)[static_cast<size_t>(v)] || stamp[static_cast<size_t>(v)] == -2) continue;
            (*dist)[static_cast<size_t>(v)] = nd;
            (*pred)[static_cast<size_t>(v)] = u;
            stamp[static_cast<size_t>(v)] = arrivals;
            queue.emplace(nd, arrivals++, v);
        }
    }
}

struct Cycle {
    double weight;
    std::vector<int> edges;
};

// The edges of the path of copies from `from` back to the source. The
// mirrored path (every copy exchanged) runs over the same edges.
bool pathEdges(const SeparationGraph &g, const std::vector<int> &pred, int from, std::vector<int> *out)
{
    int v = from;
    while (pred[static_cast<size_t>(v)] != v) {
        const int u = pred[static_cast<size_t>(v)];
        if (u < 0) return false;
        const int16_t parity = static_cast<int16_t>((u & 1) != (v & 1));
        const int e = g.find(u >> 1, v >> 1, parity);
        if (e < 0) return false;
        out->push_back(e);
        v = u;
    }
    return true;
}

// Shortest odd cycles through separation node k of weight below 1.0001.
std::vector<Cycle> get_shortest_odd_cycle_list(int k, const SeparationGraph &g, const AuxGraph &aux)
{
    std::vector<int64_t> dist;
    std::vector<int> pred;
    dikbd(aux, 2 * k, &dist, &pred);
    std::vector<Cycle> cycles;
    std::vector<int> count(static_cast<size_t>(g.nodes()), 0);
    for (int i = 0; i < g.nodes(); ++i) {
        if (i == k) continue;
        for (int copy = 0; copy < 2; ++copy) {
            const int v = 2 * i + copy;
            // The distance from 2k + 1 to v is that from 2k to v's mirror.
            const int64_t a = dist[static_cast<size_t>(v)], b = dist[static_cast<size_t>(v ^ 1)];
            if (a >= kUnreached || b >= kUnreached) continue;
            const double w = static_cast<double>(a + b) / static_cast<double>(kLengthScale);
            if (w >= kCycleLimit) continue;
            Cycle c{w, {}};
            // From v back to 2k, then from v back to 2k + 1 (the mirror of
            // the path from v's mirror back to 2k).
            if (!pathEdges(g, pred, v, &c.edges) || !pathEdges(g, pred, v ^ 1, &c.edges)) continue;
            // A node met more than twice: not a simple cycle.
            bool simple = true;
            for (int e : c.edges) {
                const Edge &edge = g.edges()[static_cast<size_t>(e)];
                simple = simple && ++count[static_cast<size_t>(edge.a)] <= 2 && ++count[static_cast<size_t>(edge.b)] <= 2;
            }
            for (int e : c.edges) {
                const Edge &edge = g.edges()[static_cast<size_t>(e)];
                count[static_cast<size_t>(edge.a)] = 0;
                count[static_cast<size_t>(edge.b)] = 0;
            }
            if (!simple) continue;
            bool repeated = false;
            for (const Cycle &o : cycles) {
                if (o.edges.size() != c.edges.size()) continue;
                repeated = repeated || o.edges == c.edges ||
                           std::equal(o.edges.begin(), o.edges.end(), c.edges.rbegin());
            }
            if (!repeated) cycles.push_back(std::move(c));
        }
    }
    return cycles;
}

// The cut of a cycle's rows, when violated by more than 0.0011 as expected.
bool get_cut(const Cycle &c, const SeparationGraph &g, const ZhParity &p, const ZhIlp &ilp, ZhCut *cut)
{
    std::vector<int32_t> rows;
    for (int e : c.edges) {
        const int r = g.edges()[static_cast<size_t>(e)].row;
        if (r >= 0 && std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
    }
    if (rows.empty()) return false;
    ZhRow row;
    if (!get_ori_cut_coef(static_cast<int>(rows.size()), rows.data(), &row, true, p, ilp)) return false;
    double expected = 0.0;
    short error = 0;
    if (best_cut(&row, &expected, true, &error, p, ilp) != 1) return false;
    if (!zhMakeCut(row, rows, ilp, cut)) return false;
    return std::fabs(cut->violation - expected) <= kExpectedTol && cut->violation > kZhLeastViolation;
}

}  // namespace

ZhCutList basic_separation(VR_context *, const ZhParity &p, const ZhIlp &ilp)
{
    SeparationGraph g(p, ilp);
    const int special = g.special();
    for (int i = 0; i < p.m; ++i) {
        if (p.row_to_delete.p[i]) continue;
        const double s = p.slack.p[i];
        const int16_t parity = p.mrhs.p[i];
        const int32_t *cols = p.mtind.p + p.mtbeg.p[i];
        const int count = p.mtcnt.p[i];
        if (count == 1) {
            if (s < kZhSlackLimit) g.insert(g.node_of(cols[0]), special, parity, s, i);
        } else if (count == 2) {
            if (s < kZhSlackLimit) g.insert(g.node_of(cols[0]), g.node_of(cols[1]), parity, s, i);
        } else {
            // Weaken all but a pair so that only the pair stays odd.
            std::vector<int32_t> others(static_cast<size_t>(count) - 2);
            for (int a = 0; a < count; ++a)
                for (int b = a + 1; b < count; ++b) {
                    size_t o = 0;
                    for (int q = 0; q < count; ++q)
                        if (q != a && q != b) others[o++] = cols[q];
                    double evenTotal = 0.0, oddTotal = 0.0;
                    const short kind = best_weakening(count - 2, others.data(), parity, &evenTotal, &oddTotal, s,
                                                      nullptr, nullptr, false, true, p);
                    if ((kind == 0 || kind == 2) && evenTotal < kZhSlackLimit)
                        g.insert(g.node_of(cols[a]), g.node_of(cols[b]), 0, evenTotal, i);
                    if ((kind == 1 || kind == 2) && oddTotal < kZhSlackLimit)
                        g.insert(g.node_of(cols[a]), g.node_of(cols[b]), 1, oddTotal, i);
                }
        }
    }
    for (int j = 0; j < ilp.n; ++j) {
        if (p.col_to_delete.p[j]) continue;
        const double x = ilp.x[j];
        if (ilp.lb[j] > -kAbsentBound && x - ilp.lb[j] < kZhSlackLimit)
            g.insert(g.node_of(j), special, static_cast<int16_t>(ilp.lb[j] % 2 != 0), x - ilp.lb[j], -1);
        if (ilp.ub[j] < kAbsentBound && ilp.ub[j] - x < kZhSlackLimit)
            g.insert(g.node_of(j), special, static_cast<int16_t>(ilp.ub[j] % 2 != 0), ilp.ub[j] - x, -1);
    }

    AuxGraph aux = define_aux_graph(g);
    ZhCutList cuts;
    for (int k = 0; k < g.nodes(); ++k) {
        for (const Cycle &c : get_shortest_odd_cycle_list(k, g, aux)) {
            ZhCut cut;
            if (!get_cut(c, g, p, ilp, &cut)) continue;
            zhAppendCut(&cuts, std::move(cut));
            if (static_cast<int>(cuts.size()) >= kZhMostCuts) return cuts;
        }
        for (int copy = 0; copy < 2; ++copy)
            for (int a = aux.first[static_cast<size_t>(2 * k + copy)]; a < aux.first[static_cast<size_t>(2 * k + copy) + 1];
                 ++a)
                aux.length[static_cast<size_t>(a)] = kCancelled;
    }
    return cuts;
}
