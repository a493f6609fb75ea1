-- Churn scores from the trained model, one row per active customer.
select
    p.customer_id,
    p.predicted_churned_probs[offset(1)].prob as churn_probability,
    overlay(p.customer_email placing '***' from 2 for 3) as masked_email
from ml.predict(model `analytics-prod.ml.churn_model`, table analytics.customer_features) as p
where p.customer_id is not null
