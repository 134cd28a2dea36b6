#pragma once

// Base of the module's tests: a fresh ERP database per engine, the module started and
// synchronised to it as the host does, and message boxes answered and recorded.
#include "support/ErpFixture.h"

#include "ErpDatabase.h"
#include "module/ModuleGlobals.h"
#include "module/U_Datamodule_Library.h"
#include "platform/ui/MessageBox.h"

namespace korva::test {

class ModuleTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        database = std::make_unique<TestDatabase>(GetParam());
        fixture = std::make_unique<ErpFixture>(database->db());
        ui::setMessageResponder([this](const ui::MessageRecord &r) {
            boxes << r;
            return answer;
        });
        module::startUp();
    }
    void TearDown() override
    {
        module::finish();
        module::setLocalClock({});
        ui::setMessageResponder({});
        fixture.reset();
        database.reset();
    }
    void synchronise() { module::synchronise(&database->db()); }
    bool isPostgres() const { return database->kind() == engines::Kind::PostgreSQL; }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ErpFixture> fixture;
    QList<ui::MessageRecord> boxes;
    ui::Button answer = ui::Button::Ok;
};

} // namespace korva::test
