-- Views on SQLite: each lives in its schema's file and names tables of that file only.
CREATE VIEW korva_mat.v_item_compra AS
  SELECT i.*, m.nome AS nome_material, ma.descricao AS marca, m.tipo_material
    FROM item_compra i
    JOIN material m ON m.codigo_material = i.codigo_material
    LEFT JOIN marca ma ON ma.codigo_marca = m.codigo_marca;

CREATE VIEW korva_mat.v_pagamento_ordem AS
  SELECT p.*, f.descricao AS descricao_forma_pagamento
    FROM pagamento_ordem p
    JOIN forma_pagamento f ON f.codigo_forma_pagamento = p.codigo_forma_pagamento;

CREATE VIEW korva_mat.v_almoxarifado AS
  SELECT a.codigo_almoxarifado, a.codigo_empresa, a.descricao FROM almoxarifado a WHERE a.ativo = 1;

CREATE VIEW korva.empresas_permitidas AS
  SELECT ue.codigo_empresa FROM usuario_empresa ue WHERE ue.username = db_user();

CREATE VIEW korva_ven.v_entidade AS
  SELECT e.id_entidade, e.codigo_entidade, e.nome, e.tipo, e.ativa FROM entidade e;
