#pragma once
// A row of a data set, as a pointer to it would be: null or one row of one
// sample list. Rows are stored by column, so the row's values are read when
// it is dereferenced. Valid until the sample list changes.
#include <cstddef>

#include "data/data_set_node.h"
#include "data/sample_columns.h"

class NodeRef {
public:
    NodeRef() = default;
    NodeRef(std::nullptr_t) {}
    NodeRef(const SampleColumns* rows, std::size_t index) : m_rows(rows), m_index(index) {}

    explicit operator bool() const { return m_rows != nullptr; }
    friend bool operator==(const NodeRef& a, const NodeRef& b) {
        return a.m_rows == b.m_rows && (a.m_rows == nullptr || a.m_index == b.m_index);
    }
    friend bool operator==(const NodeRef& a, std::nullptr_t) { return a.m_rows == nullptr; }

    DataSetNode operator*() const { return (*m_rows)[m_index]; }
    struct Arrow {
        DataSetNode node;
        const DataSetNode* operator->() const { return &node; }
    };
    Arrow operator->() const { return Arrow{**this}; }

    const SampleColumns* Rows() const { return m_rows; }
    std::size_t Index() const { return m_index; }

private:
    const SampleColumns* m_rows = nullptr;
    std::size_t m_index = 0;
};

// The sample of a row, read the same way.
class SampleRef {
public:
    SampleRef() = default;
    SampleRef(std::nullptr_t) {}
    explicit SampleRef(NodeRef node) : m_node(node) {}

    explicit operator bool() const { return static_cast<bool>(m_node); }
    friend bool operator==(const SampleRef& a, std::nullptr_t) { return a.m_node == nullptr; }

    SampleRecord operator*() const { return (*m_node).sample; }
    struct Arrow {
        SampleRecord sample;
        const SampleRecord* operator->() const { return &sample; }
    };
    Arrow operator->() const { return Arrow{**this}; }

private:
    NodeRef m_node;
};
