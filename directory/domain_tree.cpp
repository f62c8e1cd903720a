/*
 * Builds a tree of up to five OU levels from distinguished names: each DN becomes a
 * backslash-joined path with the top OU first, the paths are sorted, and each path's cells are
 * compared with the previous path's so that only new nodes are added. Nodes refer to their parent
 * by index, and depth, relative name and outline all walk those links. ReadableOuPath renders a DN
 * on its own as a slash-joined path.
 */
#include "directory/domain_tree.h"

#include "directory/relative_name.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <array>

namespace {

const QString Level = QStringLiteral("\\\\");

using LevelRow = std::array<QString, TreeLevels>;

// Cells past the fifth level are dropped and missing ones stay empty: A\\B gives A, B and three
// empty cells.
LevelRow levelRowOf(const QString& path) {
    LevelRow row;
    const QStringList names = path.split(Level);
    for (int level = 0; level < TreeLevels && level < names.size(); ++level) {
        row[level] = names[level];
    }
    return row;
}

} // namespace

int DomainTree::depthOf(int node) const {
    int depth = 0;
    // Counts ancestors, so a top-level node has depth 0.
    for (int at = nodes[node].parent; at >= 0; at = nodes[at].parent) {
        ++depth;
    }
    return depth;
}

QString DomainTree::relativeNameOf(int node) const {
    QString name;
    for (int at = node; at >= 0; at = nodes[at].parent) {
        // Walking up from the node gives the innermost name first; mid(1) cuts the leading comma.
        name += QStringLiteral(",OU=") + nodes[at].text;
    }
    return name.mid(1);
}

QStringList DomainTree::outline() const {
    // Children follow their parent in `nodes`, so a walk from each top-level
    // node down its children gives the tree's order.
    QStringList lines;
    std::vector<std::vector<int>> children(nodes.size());
    std::vector<int> roots;
    for (int node = 0; node < int(nodes.size()); ++node) {
        (nodes[node].parent < 0 ? roots : children[nodes[node].parent]).push_back(node);
    }
    std::vector<std::pair<int, int>> pending; // node, depth
    // Roots and children are pushed in reverse so that the stack pops them in their original
    // order.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        pending.emplace_back(*root, 0);
    }
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        lines << QString(qsizetype(depth) * 2, QLatin1Char(' ')) + nodes[node].text;
        for (auto child = children[node].rbegin(); child != children[node].rend(); ++child) {
            pending.emplace_back(*child, depth + 1);
        }
    }
    return lines;
}

std::optional<QString> TreePathOf(const QString& distinguishedName) {
    const qsizetype first = distinguishedName.indexOf(QStringLiteral("OU="));
    if (first < 0) {
        return std::nullopt;
    }
    // Example: OU=Sub,OU=Top,DC=a,DC=b leaves Sub,OU=Top,DC=a,DC=b; the DC= at index 11 cuts it to
    // Sub,OU=Top, which splits and reverses to Top, Sub.
    QString units = distinguishedName.mid(first + 3);
    const qsizetype domain = units.indexOf(QStringLiteral("DC="));
    if (domain > 0) {
        units = units.left(domain - 1); // from the comma before the first "DC=" on
    }
    QStringList names = units.split(QStringLiteral(",OU="));
    std::reverse(names.begin(), names.end());
    for (QString& name : names) {
        // Each name is capped at 100 characters and the joined path at 1000.
        name.truncate(TreeNameCap);
    }
    return names.join(Level).left(TreePathCap);
}

DomainTree BuildDomainTree(const QStringList& distinguishedNames) {
    QStringList paths;
    for (const QString& dn : distinguishedNames) {
        if (const auto path = TreePathOf(dn)) {
            paths << *path;
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(paths.begin(), paths.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    DomainTree tree;
    LevelRow previous;
    int parent = -1;
    int level = 0;
    for (const QString& path : paths) {
        const LevelRow row = levelRowOf(path);
        // Per level, a cell equal to the previous path's cell at that level is skipped; a new top
        // cell starts a root; a deeper one first climbs `parent` until it is one level above, then
        // ends the row at an empty cell or adds a node. Example: A, then A\\B, then C gives A at
        // the top, B under A and C at the top, where C's empty second cell ends its row.
        for (int k = 1; k <= TreeLevels; ++k) {
            const QString& cell = row[k - 1];
            if (cell == previous[k - 1]) {
                continue;
            }
            if (k == 1) {
                tree.nodes.push_back({cell, -1});
                parent = static_cast<int>(tree.nodes.size()) - 1;
                level = 1;
                continue;
            }
            while (level >= k) {
                parent = parent >= 0 ? tree.nodes[parent].parent : -1;
                --level;
            }
            if (cell.isEmpty()) {
                break;
            }
            tree.nodes.push_back({cell, parent});
            parent = static_cast<int>(tree.nodes.size()) - 1;
            level = k;
        }
        previous = row;
    }
    return tree;
}

std::optional<QString> PickStartOu(const QStringList& ouList, const QString& relativeName) {
    for (const QString& item : ouList) {
        // A case-sensitive prefix test: the first item in list order wins.
        if (item.startsWith(relativeName)) {
            return item;
        }
    }
    return std::nullopt;
}

QString ReadableOuPath(const QString& distinguishedName) {
    QStringList domainLabels;
    QStringList path; // innermost first
    qsizetype from = 0;
    while (from < distinguishedName.size()) {
        // Commas escaped inside a value do not split components.
        qsizetype comma = IndexOfUnescaped(distinguishedName, QLatin1Char(','), from);
        if (comma < 0) {
            comma = distinguishedName.size();
        }
        const QString component = distinguishedName.mid(from, comma - from).trimmed();
        const qsizetype equals = component.indexOf(QLatin1Char('='));
        // A slash in a name is escaped, so that no two OUs read the same.
        const QString value = UnescapeDnValue(component.mid(equals + 1))
                                  .replace(QLatin1Char('/'), QStringLiteral("\\/"));
        if (component.left(equals).trimmed().compare(QStringLiteral("DC"), Qt::CaseInsensitive) ==
            0) {
            domainLabels << value;
        } else {
            // Prepending turns the DN's innermost-first order into top-down.
            path.prepend(value);
        }
        from = comma + 1;
    }
    // The domain labels, joined by dots in their DN order, lead the path.
    path.prepend(domainLabels.join(QLatin1Char('.')));
    return path.join(QLatin1Char('/'));
}
