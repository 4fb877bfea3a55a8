-- The category database: the marketplace's three-level category tree.
-- Codes are the marketplace's category codes; names are UTF-8.

-- The version of the shipped tree. Programs that keep the database in the
-- user's data folder replace the user's copy when the shipped one carries a
-- higher number, so raise it whenever this file or categories.sql changes.
PRAGMA user_version = 1;

-- The top level, shipped with the database and only read. IDs run 1, 2, 3 ...
-- without gaps in list order; row 1 stands for all categories.
CREATE TABLE T01_Category1 (
    ID INTEGER PRIMARY KEY,
    CT1_Code INTEGER NOT NULL,
    CT1_Name TEXT NOT NULL
);

-- The second level, rebuilt by the harvest. AUTOINCREMENT: rows of a new
-- harvest always get higher IDs than any earlier row, and ID order is the
-- order in which the harvest found them.
CREATE TABLE T02_Category2 (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CT1_Code INTEGER NOT NULL,
    CT2_Code INTEGER NOT NULL,
    CT2_Name TEXT NOT NULL
);

-- The third level: each row belongs to the T02_Category2 row with the same
-- CT1_Code and CT2_Code; the rows of one second-level category are contiguous
-- in ID order.
CREATE TABLE T03_Category3 (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    CT1_Code INTEGER NOT NULL,
    CT2_Code INTEGER NOT NULL,
    CT3_Code INTEGER NOT NULL,
    CT3_Name TEXT NOT NULL
);

CREATE INDEX T02_Category2_CT1_Code ON T02_Category2 (CT1_Code);
CREATE INDEX T03_Category3_Codes ON T03_Category3 (CT1_Code, CT2_Code);
