#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The domain's OUs as a tree of at most five levels, grown from the sorted
// paths of their distinguished names.
struct DomainTree {
    struct Node {
        QString text;
        int parent; // index of the parent node; -1 at the top level
    };
    std::vector<Node> nodes; // in the order they were added: a parent before its children

    int depthOf(int node) const;
    // "OU=Sub,OU=Top" for the node Sub under Top.
    QString relativeNameOf(int node) const;
    // One line per node in the tree's order, indented by two blanks a level.
    QStringList outline() const;
};

inline constexpr qsizetype TreeNameCap = 100;
inline constexpr qsizetype TreePathCap = 1000;
inline constexpr int TreeLevels = 5;

// The path of an OU's distinguished name, top level first, names joined by
// two backslashes ("OU=Sub,OU=Top,DC=a,DC=b" gives Top\\Sub); none when
// the name holds no "OU=".
std::optional<QString> TreePathOf(const QString& distinguishedName);

// An OU's distinguished name as an administrator reads it: the domain, then
// each OU from the top down ("OU=Sub,OU=Top,DC=a,DC=b" gives a.b/Top/Sub),
// the names unescaped but for a slash in one, written "\\/".
QString ReadableOuPath(const QString& distinguishedName);

// Sorts the paths (letter case aside, in the user's locale) and grows the tree.
DomainTree BuildDomainTree(const QStringList& distinguishedNames);

// The first OU of the list that begins with the node's relative name; none when no item does.
std::optional<QString> PickStartOu(const QStringList& ouList, const QString& relativeName);
