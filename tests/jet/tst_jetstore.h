#pragma once

// The Access store driver's tests. The cases on values, names and refusals are in
// tst_jetstore.cpp, those on Access-made and damaged files in tst_jetstore_files.cpp.

#include "jettestutil.h"

#include <QObject>

// Lets a test's data table hold this type, since QTest::addColumn and QFETCH need it known as a
// metatype.
Q_DECLARE_METATYPE(jettest::Pairs)
Q_DECLARE_METATYPE(jetwriter::MemoStorage)

class TestJetStore : public QObject
{
    Q_OBJECT

private slots:
    void glossaryValues_data();
    void glossaryValues();
    void memoValues_data();
    void memoValues();
    void manyRows();
    void tableNames_data();
    void tableNames();
    void missingTable_data();
    void missingTable();
    void columnKinds_data();
    void columnKinds();
    void environmentIgnored();
    void password_data();
    void password();
    void passwordField_data();
    void passwordField();
    void scrambledJet4();
    void protectedFiles_data();
    void protectedFiles();
    void encryptedFileChanged();
    void jet3Password_data();
    void jet3Password();
    void versions_data();
    void versions();
    void refusedVersions_data();
    void refusedVersions();
    void accessFiles_data();
    void accessFiles();
    void calculatedAccessFile();
    void deletedRow();
    void movedRow();
    void accessLeftovers_data();
    void accessLeftovers();
    void calculatedUnreadable_data();
    void calculatedUnreadable();
    void fetchMisses_data();
    void fetchMisses();
    void changedWhileOpen_data();
    void changedWhileOpen();
    void truncated_data();
    void truncated();
    void brokenMemoChain_data();
    void brokenMemoChain();
    void damagedDefinition_data();
    void damagedDefinition();
    void mappedPageNotData_data();
    void mappedPageNotData();
    void damagedPageInLargeTable();
    void hostileFiles_data();
    void hostileFiles();
};
