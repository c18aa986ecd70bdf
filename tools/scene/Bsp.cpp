#include "tools/scene/Bsp.h"

#include "tools/scene/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kelvarn::scenec {

namespace {

// A target rather than an exact cap, because the step is an integer division: 191 polygons give
// step 1 and 191 candidates, 192 give step 2 and 96.
constexpr size_t kMaxCandidates = 96; // splitter planes scored per node
constexpr double kSplitWeight = 8.0;

// The values are bits, so that front and back corners or-ed together give kSpanning (1 | 2 = 3).
enum Side { kOn = 0, kFront = 1, kBack = 2, kSpanning = 3 };

// The plane travels with the polygon so that pieces of a cut keep the source triangle's plane; one
// recomputed from a small piece would be less exact.
struct Work {
    Polygon polygon;
    Plane plane; // of the polygon, oriented as it faces
};

// Twice the polygon's area, summed as vectors over the fan from corner 0. Fewer than three corners
// give 0.
double Area2(const Polygon& p) {
    Vec3 sum;
    for (size_t i = 2; i < p.v.size(); ++i)
        sum += Cross(p.v[i - 1].position - p.v[0].position, p.v[i].position - p.v[0].position);
    return Length(sum);
}

class Builder {
public:
    explicit Builder(double epsilon, BspStats& stats) : eps_(epsilon), stats_(stats) {}

    std::unique_ptr<BspBuildNode> Build(std::vector<Work> work, size_t depth) {
        if (work.empty())
            return nullptr;
        if (!BspNodeFitsAt(static_cast<uint32_t>(depth)))
            throw SceneError("the BSP tree grows deeper than " + std::to_string(kMaxBspDepth) +
                             " levels");
        stats_.nodes++;
        stats_.depth = std::max(stats_.depth, depth);
        auto node = std::make_unique<BspBuildNode>();
        node->plane = ChooseSplitter(work);
        std::vector<Work> front, back;
        for (Work& w : work)
            Partition(std::move(w), *node, front, back);
        work.clear();
        work.shrink_to_fit();
        node->frontChild = Build(std::move(front), depth + 1);
        node->backChild = Build(std::move(back), depth + 1);
        return node;
    }

private:
    // Corners within epsilon set no bit, so a polygon that merely touches the plane goes whole to
    // its other side: distances 0, 0.5 and 2 give kFront, while 0.5 and -0.5 give kSpanning.
    Side Classify(const Polygon& p, const Plane& plane) const {
        int sides = 0;
        for (const Vertex& v : p.v) {
            double d = plane.Distance(v.position);
            if (d > eps_)
                sides |= kFront;
            else if (d < -eps_)
                sides |= kBack;
        }
        return static_cast<Side>(sides);
    }

    Plane ChooseSplitter(const std::vector<Work>& work) const {
        // Candidates: the polygons' planes, spread evenly over the set when there are many.
        size_t step = std::max<size_t>(1, work.size() / kMaxCandidates);
        double best = 1e300;
        Plane chosen = work[0].plane;
        for (size_t c = 0; c < work.size(); c += step) {
            const Plane& plane = work[c].plane;
            size_t front = 0, back = 0, split = 0;
            for (const Work& w : work) {
                switch (Classify(w.polygon, plane)) {
                case kFront:
                    ++front;
                    break;
                case kBack:
                    ++back;
                    break;
                case kSpanning:
                    ++split;
                    break;
                // Coplanar polygons cost nothing, as they stay in the node and burden neither
                // child.
                case kOn:
                    break;
                }
            }
            // One cut with 3 in front and 5 behind scores 8 + 2 = 10, so an uncut but lopsided 9
            // against 0 wins with 9. On equal scores the earlier candidate stays, which keeps the
            // choice repeatable.
            double score = kSplitWeight * split +
                           std::abs(static_cast<double>(front) - static_cast<double>(back));
            if (score < best) {
                best = score;
                chosen = plane;
            }
        }
        return chosen;
    }

    // Reads node.plane, so the plane must be set before the first call. Moves the polygon into the
    // node's own lists or into one of the two work sets, or cuts it and passes on the pieces.
    void Partition(Work w, BspBuildNode& node, std::vector<Work>& front, std::vector<Work>& back) {
        const Plane& plane = node.plane;
        switch (Classify(w.polygon, plane)) {
        case kOn:
            if (Dot(w.polygon.normal, plane.n) > 0)
                node.front.polygons.push_back(std::move(w.polygon));
            else
                node.back.polygons.push_back(std::move(w.polygon));
            return;
        case kFront:
            front.push_back(std::move(w));
            return;
        case kBack:
            back.push_back(std::move(w));
            return;
        case kSpanning:
            break;
        }
        stats_.splits++;
        // Both pieces start without corners but with the material, normal and plane of the whole.
        Work f{{{}, w.polygon.material, w.polygon.normal}, w.plane};
        Work b = f;
        const std::vector<Vertex>& v = w.polygon.v;
        for (size_t i = 0; i < v.size(); ++i) {
            const Vertex& a = v[i];
            const Vertex& c = v[(i + 1) % v.size()];
            double da = plane.Distance(a.position), dc = plane.Distance(c.position);
            // Uses the same band as Classify. A corner within it goes to both pieces, so the cut
            // runs through that corner and needs no new vertex there.
            Side sa = da > eps_ ? kFront : (da < -eps_ ? kBack : kOn);
            Side sc = dc > eps_ ? kFront : (dc < -eps_ ? kBack : kOn);
            if (sa != kBack)
                f.polygon.v.push_back(a);
            if (sa != kFront)
                b.polygon.v.push_back(a);
            // Only an edge with its ends strictly on opposite sides gets a cut vertex. With da = 3
            // and dc = -1 it lies at 3 / 4 of the way from a to c; the divisor exceeds two
            // epsilons in size, so it can't be zero. Both pieces receive the same vertex and
            // therefore meet exactly.
            if ((sa == kFront && sc == kBack) || (sa == kBack && sc == kFront)) {
                Vertex cut = Lerp(a, c, da / (da - dc));
                f.polygon.v.push_back(cut);
                b.polygon.v.push_back(cut);
            }
        }
        if (f.polygon.v.size() >= 3 && Area2(f.polygon) > eps_ * eps_)
            front.push_back(std::move(f));
        if (b.polygon.v.size() >= 3 && Area2(b.polygon) > eps_ * eps_)
            back.push_back(std::move(b));
    }

    double eps_;
    BspStats& stats_;
};

// The ancestors form a stack shared by the whole recursion; the flag is true when the path went to
// the front child. Each push is matched by a pop, so a node sees only the planes on its own path.
void Check(const BspBuildNode& node, std::vector<std::pair<const Plane*, bool>>& ancestors,
           double tolerance, std::vector<std::string>& faults) {
    auto checkList = [&](const BspList& list, bool frontList) {
        for (const Polygon& p : list.polygons) {
            for (const Vertex& v : p.v) {
                // The file holds floats: check the values the engine will see.
                Vec3 pos{float(v.position.x), float(v.position.y), float(v.position.z)};
                if (std::abs(node.plane.Distance(pos)) > tolerance)
                    faults.push_back("a polygon lies off its node's plane");
                for (auto& [plane, front] : ancestors) {
                    double d = plane->Distance(pos);
                    if (front ? d < -tolerance : d > tolerance)
                        faults.push_back("a polygon lies across an ancestor's plane (by " +
                                         std::to_string(std::abs(d)) + ")");
                }
            }
            if ((Dot(p.normal, node.plane.n) > 0) != frontList)
                faults.push_back("a polygon sits in the list of the side it does not face");
            // Leaves the lambda only: it ends this list, while the walk goes on to the remaining
            // lists.
            if (faults.size() > 20)
                return;
        }
    };
    checkList(node.front, true);
    checkList(node.back, false);
    if (node.frontChild) {
        ancestors.push_back({&node.plane, true});
        Check(*node.frontChild, ancestors, tolerance, faults);
        ancestors.pop_back();
    }
    if (node.backChild) {
        ancestors.push_back({&node.plane, false});
        Check(*node.backChild, ancestors, tolerance, faults);
        ancestors.pop_back();
    }
}

} // namespace

// With a centre, ring is both the number of outer corners and the centre's index: 5 vertices give
// (4,0,1), (4,1,2), (4,2,3), (4,3,0). Without one, 5 vertices give (0,1,2), (0,2,3), (0,3,4).
std::vector<size_t> FanTriangles(const Polygon& p) {
    std::vector<size_t> out;
    if (p.centreFan) {
        size_t ring = p.v.size() - 1;
        for (size_t i = 0; i < ring; ++i)
            out.insert(out.end(), {ring, i, (i + 1) % ring});
        return out;
    }
    for (size_t i = 2; i < p.v.size(); ++i)
        out.insert(out.end(), {0, i - 1, i});
    return out;
}

// One pass is enough: the vertices put into sides reuse positions already collected, so they
// create no new corners for other sides to match. The polygon pointers stay valid because the
// lists themselves aren't resized.
size_t FixTJunctions(BspTree& tree) {
    // Every corner position of the tree, sorted along each axis for slab searches.
    std::vector<Vec3> points;
    std::vector<Polygon*> polygons;
    ForEachNode(*tree.root, [&](BspBuildNode& node, size_t) {
        for (BspList* list : {&node.front, &node.back})
            for (Polygon& p : list->polygons) {
                polygons.push_back(&p);
                for (size_t k = 0; k < RingSize(p); ++k)
                    points.push_back(p.v[k].position);
            }
    });
    std::vector<size_t> byAxis[3];
    for (int a = 0; a < 3; ++a) {
        byAxis[a].resize(points.size());
        for (size_t i = 0; i < points.size(); ++i)
            byAxis[a][i] = i;
        std::sort(byAxis[a].begin(), byAxis[a].end(),
                  [&](size_t x, size_t y) { return points[x][a] < points[y][a]; });
    }
    const double eps = tree.epsilon;
    size_t added = 0;
    for (Polygon* p : polygons) {
        size_t ring = RingSize(*p);
        std::vector<Vertex> out;
        bool grew = false;
        for (size_t k = 0; k < ring; ++k) {
            const Vertex& a = p->v[k];
            const Vertex& b = p->v[(k + 1) % ring];
            out.push_back(a);
            Vec3 d = b.position - a.position;
            double len = Length(d);
            // A side this short has no point farther than epsilon from both ends.
            if (len <= 2 * eps)
                continue;
            Vec3 lo{std::min(a.position.x, b.position.x), std::min(a.position.y, b.position.y),
                    std::min(a.position.z, b.position.z)};
            Vec3 hi{std::max(a.position.x, b.position.x), std::max(a.position.y, b.position.y),
                    std::max(a.position.z, b.position.z)};
            // Searches along the axis where the side extends least, which gives the thinnest slab:
            // a side from (0,0,0) to (10,2,0) uses z and looks only at points with z within
            // epsilon of 0.
            int axis = 0;
            for (int ax = 1; ax < 3; ++ax)
                if (hi[ax] - lo[ax] < hi[axis] - lo[axis])
                    axis = ax;
            const std::vector<size_t>& sorted = byAxis[axis];
            auto first = std::lower_bound(sorted.begin(), sorted.end(), lo[axis] - eps,
                                          [&](size_t i, double v) { return points[i][axis] < v; });
            std::vector<std::pair<double, Vec3>> on;
            for (auto it = first; it != sorted.end() && points[*it][axis] <= hi[axis] + eps; ++it) {
                const Vec3& q = points[*it];
                // t is the point's projection along the side: 4 units along a side of length 10
                // gives 40 / 100 = 0.4. The tests after it drop points near or beyond the ends,
                // the side's own corners included, and then points off the line.
                double t = Dot(q - a.position, d) / (len * len);
                if (t * len <= eps || (1 - t) * len <= eps)
                    continue;
                if (Length(a.position + d * t - q) > eps)
                    continue;
                on.push_back({t, q});
            }
            std::sort(on.begin(), on.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            // Several polygons can share a corner, so the same point may turn up repeatedly;
            // sorted by t, repeats within epsilon of the last one kept are skipped. Starting at -1
            // lets the first point through.
            double last = -1;
            for (const auto& [t, q] : on) {
                if ((t - last) * len <= eps)
                    continue;
                last = t;
                Vertex v = Lerp(a, b, t);
                v.position = q; // exactly the neighbour's corner
                out.push_back(v);
                grew = true;
                ++added;
            }
        }
        if (!grew)
            continue;
        // A corner from which the fan has no triangle without area keeps the triangle count
        // down; only when there is none is the fan made from the centre.
        size_t m = out.size();
        // The value m means that no suitable corner has been found. For a triangle A, B, C with M
        // added on AB, the fan from A has the flat triangle A, M, B, but the one from M gives M,
        // B, C and M, C, A, so M is chosen.
        size_t origin = m;
        for (size_t k = 0; k < m && origin == m; ++k) {
            bool flat = false;
            for (size_t i = 1; i + 1 < m && !flat; ++i) {
                Vec3 e = Cross(out[(k + i) % m].position - out[k].position,
                               out[(k + i + 1) % m].position - out[k].position);
                flat = Length(e) <= eps * eps;
            }
            if (!flat)
                origin = k;
        }
        if (origin < m) {
            // FanTriangles fans from index 0, so the chosen corner must come first; rotating keeps
            // the winding.
            std::rotate(out.begin(), out.begin() + origin, out.end());
            p->v = std::move(out);
            continue;
        }
        Vertex centre{};
        for (const Vertex& v : out) {
            centre.position += v.position * (1.0 / out.size());
            centre.normal += v.normal;
            centre.uv0 = {centre.uv0.x + v.uv0.x / out.size(), centre.uv0.y + v.uv0.y / out.size()};
            centre.uv1 = {centre.uv1.x + v.uv1.x / out.size(), centre.uv1.y + v.uv1.y / out.size()};
        }
        // The normals were summed without dividing, as only their direction matters. The centre
        // then goes last, where RingSize and FanTriangles expect it once centreFan is set.
        centre.normal = Normalize(centre.normal);
        out.push_back(centre);
        p->v = std::move(out);
        p->centreFan = true;
    }
    // Counted afresh, since added corners raise the number and a centre fan has one triangle per
    // ring corner instead of two fewer.
    tree.stats.triangles = 0;
    for (Polygon* p : polygons)
        tree.stats.triangles += FanTriangles(*p).size() / 3;
    return added;
}

BspTree BuildBsp(const std::vector<WorldTriangle>& world) {
    BspTree tree;
    tree.stats.inputTriangles = world.size();
    // Inverted bounds let the first vertex set both; with no triangles they stay inverted, hence
    // the fixed extent of 1 below.
    Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const WorldTriangle& t : world)
        for (const Vertex& v : t.v) {
            lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y),
                  std::min(lo.z, v.position.z)};
            hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y),
                  std::max(hi.z, v.position.z)};
        }
    double extent = world.empty() ? 1.0 : Length(hi - lo);
    // An extent of 200 gives 0.002; the floor takes over for extents below 0.1.
    tree.epsilon = std::max(1e-5 * extent, 1e-6);

    std::vector<Work> work;
    for (const WorldTriangle& t : world) {
        Vec3 n = Cross(t.v[1].position - t.v[0].position, t.v[2].position - t.v[0].position);
        double len = Length(n);
        // Triangles thinner than epsilon would give no reliable plane.
        double longest = std::max({Length(t.v[1].position - t.v[0].position),
                                   Length(t.v[2].position - t.v[1].position),
                                   Length(t.v[0].position - t.v[2].position)});
        // len is twice the area, so dividing by the longest side gives the height above it: sides
        // 3, 4, 5 give 12 / 5 = 2.4. The negated test also rejects NaN.
        if (!(len > 0) || len / std::max(longest, 1e-300) < tree.epsilon) {
            tree.stats.degenerate++;
            continue;
        }
        n = n * (1.0 / len);
        Work w;
        w.polygon.v.assign(t.v, t.v + 3);
        w.polygon.material = t.material;
        w.polygon.normal = n;
        Vec3 centre = (t.v[0].position + t.v[1].position + t.v[2].position) * (1.0 / 3.0);
        // Puts the plane through the centroid, so rounding error isn't all pushed onto the corners
        // away from one chosen corner.
        w.plane = {n, -Dot(n, centre)};
        work.push_back(std::move(w));
    }
    Builder builder(tree.epsilon, tree.stats);
    tree.root = builder.Build(std::move(work), 1);
    // Reached when no triangle was given or all were dropped. Build returned before counting, so
    // the single node is entered in the statistics by hand.
    if (!tree.root) {
        tree.root = std::make_unique<BspBuildNode>();
        tree.root->plane = {{0, 0, 1}, 0};
        tree.stats.nodes = 1;
        tree.stats.depth = 1;
    }
    ForEachNode(*tree.root, [&](const BspBuildNode& n, size_t) {
        for (const BspList* l : {&n.front, &n.back})
            for (const Polygon& p : l->polygons) {
                tree.stats.polygons++;
                tree.stats.triangles += p.v.size() - 2;
            }
    });
    return tree;
}

std::vector<std::string> CheckBsp(const BspTree& tree) {
    std::vector<std::string> faults;
    std::vector<std::pair<const Plane*, bool>> ancestors;
    // Cut points are computed in doubles and stored as floats; allow for both.
    Check(*tree.root, ancestors, tree.epsilon * 2, faults);
    return faults;
}

} // namespace kelvarn::scenec
