-- Adds the search words of the product names to an existing database of the schema and fills them.
-- Run once with a writing user; then grant SELECT on PRODUTO_PALAVRA to the reader, as on PRODUTO.

-- The search words of the product names (the lookup's word search): every word of a name, folded
-- as the application folds a typed text (accents off, lower case), split at blanks and punctuation;
-- kept current by triggers on PRODUTO. The application only reads it.
CREATE TABLE PRODUTO_PALAVRA (
  PALAVRA   VARCHAR(50) COLLATE "C" NOT NULL,
  CDARVPROD VARCHAR(20) NOT NULL,
  PRIMARY KEY (PALAVRA, CDARVPROD)
);
-- Code prefixes (LIKE 'x%') from an index whatever the database's collation.
CREATE INDEX PRODUTO_CDARVPROD_PREFIXO ON PRODUTO (CDARVPROD varchar_pattern_ops);
CREATE INDEX PRODUTO_PALAVRA_CDARVPROD ON PRODUTO_PALAVRA (CDARVPROD, PALAVRA);
-- A word's count from its own statistics: with the default sample a range of one word ('arroz' up to
-- 'arroz{') falls inside a histogram bucket and is taken for a single row, and the planner then
-- probes the index once per code of a common word instead of hashing both words' codes.
ALTER TABLE PRODUTO_PALAVRA ALTER COLUMN PALAVRA SET STATISTICS 1000;
-- The distinct words of a name, folded: accents off, lower case, split at blanks and punctuation.
CREATE FUNCTION SUP_PALAVRAS(NOME TEXT) RETURNS SETOF TEXT LANGUAGE SQL IMMUTABLE AS $$
  SELECT DISTINCT W FROM regexp_split_to_table(translate(lower(translate(NOME, 'ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝØÆÐÞ', 'aaaaaaceeeeiiiinooooouuuuyøæðþ')), 'àáâãäåçèéêëìíîïñòóôõöùúûüýÿ -,./()&''"+%*:;!?#@[]{}<>=\|_~`^$°', 'aaaaaaceeeeiiiinooooouuuuyy                                  '), ' +') W WHERE W <> ''
$$;
CREATE FUNCTION PRODUTO_PALAVRA_ATUALIZA() RETURNS TRIGGER LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    DELETE FROM PRODUTO_PALAVRA WHERE CDARVPROD = OLD.CDARVPROD;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    INSERT INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD) SELECT W, NEW.CDARVPROD FROM SUP_PALAVRAS(NEW.NMPRODUTO) W;
  END IF;
  RETURN NULL;
END
$$;
-- Only the trigger runs it: no user gets a right to call a function that writes.
REVOKE EXECUTE ON FUNCTION PRODUTO_PALAVRA_ATUALIZA() FROM PUBLIC;
CREATE TRIGGER PRODUTO_PALAVRA_T AFTER INSERT OR UPDATE OF CDARVPROD, NMPRODUTO OR DELETE ON PRODUTO
  FOR EACH ROW EXECUTE FUNCTION PRODUTO_PALAVRA_ATUALIZA();

INSERT INTO PRODUTO_PALAVRA (PALAVRA, CDARVPROD) SELECT W, P.CDARVPROD FROM PRODUTO P, SUP_PALAVRAS(P.NMPRODUTO) W;
ANALYZE PRODUTO_PALAVRA;
