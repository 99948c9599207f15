// node check.mjs <file.mdb> [password]
// Prints what mdb-reader (an Access reader independent of mdbtools) finds in the file, as one
// JSON object: the database password, the user tables, and each table's columns and rows
// (rows as arrays in column order; NULL stays null; a large number, which JSON has no room
// for, as its decimal text).
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

if (process.argv.length !== 3 && process.argv.length !== 4) {
    console.error("usage: node check.mjs <file.mdb> [password]");
    process.exit(2);
}

const reader = new MDBReader(readFileSync(process.argv[2]), { password: process.argv[3] });
const result = { password: reader.getPassword(), tables: reader.getTableNames(), data: {} };
for (const name of result.tables) {
    const table = reader.getTable(name);
    const columns = table.getColumns();
    const rows = table.getData().map((row) => columns.map((c) => row[c.name]));
    result.data[name] = { columns: columns.map((c) => ({ name: c.name, type: c.type })), rows };
}
process.stdout.write(JSON.stringify(result, (key, value) => (typeof value === "bigint" ? value.toString() : value)));
