-- Adds the index SUP003 reads its order from to an existing database of the schema.
-- Run once with a writing user.

-- SUP003's order (region, supplier name, supplier code) read from an index, suppliers one after another:
-- the first page comes without sorting every row (the products of each supplier come by PRODFORN's key).
CREATE INDEX FORNECEDOR_REGIAO_NOME ON FORNECEDOR (CDREGIAO, NMFORNEC, CDFORNEC);
ANALYZE FORNECEDOR;
